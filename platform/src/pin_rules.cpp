// The PIN's form.
#include "pelmar/platform/pin_rules.h"

namespace pelmar {

// Only ASCII digits pass, and the length must lie within kShortestPin..kLongestPin inclusive.
bool isAcceptablePin(std::string_view pin) {
    return pin.size() >= kShortestPin && pin.size() <= kLongestPin &&
           pin.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace pelmar
