// Reading and setting a SANE device's options by name: scan mode, depth, resolution and the
// scan area. SANE has no driver dialog, so these are chosen here.
#pragma once

#include <sane/sane.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pelmar/platform/status.h"

namespace pelmar::scanner {

// The numbers an option offers: a range (min, max, step; step 0 = any) or a list.
struct NumberChoices {
    bool isRange = false;
    double min = 0, max = 0, step = 0;
    std::vector<double> values;
};
std::optional<NumberChoices> numberChoices(const SANE_Option_Descriptor& d);

// The smallest offered value at or above `wanted`, else the largest offered.
double valueAtOrAbove(const NumberChoices& choices, double wanted);
// The offered value nearest to `wanted` without going past the device's limits: a range
// clamps (the step rounding toward the start), a list takes the largest at or below, else
// the smallest.
double valueAtOrBelow(const NumberChoices& choices, double wanted);

// The modes to try, best first, for a list the device offers: Lineart, else Gray, else Color
// (matched without regard to case; "Binary" and "Grayscale" as some drivers spell them).
std::optional<std::string> preferredMode(const std::vector<std::string>& offered);

class DeviceOptions {
  public:
    explicit DeviceOptions(SANE_Handle handle) : handle_(handle) {}

    // True when the device has the option, active and settable by software.
    bool settable(std::string_view name) const;
    bool has(std::string_view name) const;
    std::vector<std::string> strings(std::string_view name) const;
    std::optional<NumberChoices> numbers(std::string_view name) const;
    // The option's unit (SANE_UNIT_MM, SANE_UNIT_PIXEL, SANE_UNIT_DPI...).
    std::optional<SANE_Unit> unit(std::string_view name) const;

    Status setString(std::string_view name, const std::string& value) const;
    Status setNumber(std::string_view name, double value) const;
    std::optional<double> number(std::string_view name) const;

  private:
    int find(std::string_view name, const SANE_Option_Descriptor** descriptor) const;
    SANE_Handle handle_;
};

}  // namespace pelmar::scanner
