// The built-in list of countries and their calling codes, which stands in for the system's
// country list: the options dialogs offer it, and dialling rules read the own country's code.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelmar::line {

struct Country {
    std::string_view name;  // English name
    int code;               // international calling code
};

std::span<const Country> countries();

// "Name (code)", one entry per country, in the table's order.
std::vector<std::string> countryList();

// The country with this calling code (the first listed when several share it, e.g. 1 or 7).
std::optional<Country> countryByCode(int code);

}  // namespace pelmar::line
