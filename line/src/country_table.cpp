/*
 * Keeps a fixed table of country names and international calling codes, built at compile time and
 * never changed. It offers the table three ways: as a span, as display strings of the form "Name
 * (code)" in table order, and as a lookup by calling code. The lookup scans the table in order, so
 * the position of countries that share a code decides which one it returns. None of the functions
 * keeps state between calls.
 */
#include "pelmar/line/country_table.h"

namespace pelmar::line {
namespace {

// Two codes are shared: 1 by Canada and USA, 7 by Kazakhstan and Russia. Because Canada and
// Kazakhstan come first, countryByCode returns them for 1 and 7, so reordering entries changes
// lookup results.
constexpr Country kCountries[] = {
    {"Afghanistan", 93},    {"Albania", 355},
    {"Algeria", 213},       {"Argentina", 54},
    {"Armenia", 374},       {"Australia", 61},
    {"Austria", 43},        {"Azerbaijan", 994},
    {"Bahrain", 973},       {"Bangladesh", 880},
    {"Belarus", 375},       {"Belgium", 32},
    {"Bolivia", 591},       {"Bosnia and Herzegovina", 387},
    {"Brazil", 55},         {"Bulgaria", 359},
    {"Cambodia", 855},      {"Canada", 1},
    {"Chile", 56},          {"China", 86},
    {"Colombia", 57},       {"Costa Rica", 506},
    {"Croatia", 385},       {"Cuba", 53},
    {"Cyprus", 357},        {"Czech Republic", 420},
    {"Denmark", 45},        {"Ecuador", 593},
    {"Egypt", 20},          {"Estonia", 372},
    {"Ethiopia", 251},      {"Finland", 358},
    {"France", 33},         {"Georgia", 995},
    {"Germany", 49},        {"Ghana", 233},
    {"Greece", 30},         {"Hong Kong", 852},
    {"Hungary", 36},        {"Iceland", 354},
    {"India", 91},          {"Indonesia", 62},
    {"Iran", 98},           {"Iraq", 964},
    {"Ireland", 353},       {"Israel", 972},
    {"Italy", 39},          {"Japan", 81},
    {"Jordan", 962},        {"Kazakhstan", 7},
    {"Kenya", 254},         {"Korea (South)", 82},
    {"Kuwait", 965},        {"Kyrgyzstan", 996},
    {"Latvia", 371},        {"Lebanon", 961},
    {"Lithuania", 370},     {"Luxembourg", 352},
    {"Malaysia", 60},       {"Malta", 356},
    {"Mexico", 52},         {"Moldova", 373},
    {"Mongolia", 976},      {"Morocco", 212},
    {"Netherlands", 31},    {"New Zealand", 64},
    {"Nigeria", 234},       {"North Macedonia", 389},
    {"Norway", 47},         {"Pakistan", 92},
    {"Peru", 51},           {"Philippines", 63},
    {"Poland", 48},         {"Portugal", 351},
    {"Qatar", 974},         {"Romania", 40},
    {"Russia", 7},          {"Saudi Arabia", 966},
    {"Serbia", 381},        {"Singapore", 65},
    {"Slovakia", 421},      {"Slovenia", 386},
    {"South Africa", 27},   {"Spain", 34},
    {"Sri Lanka", 94},      {"Sweden", 46},
    {"Switzerland", 41},    {"Syria", 963},
    {"Taiwan", 886},        {"Tajikistan", 992},
    {"Thailand", 66},       {"Tunisia", 216},
    {"Turkey", 90},         {"Turkmenistan", 993},
    {"Ukraine", 380},       {"United Arab Emirates", 971},
    {"United Kingdom", 44}, {"USA", 1},
    {"Uzbekistan", 998},    {"Venezuela", 58},
    {"Vietnam", 84},        {"Yemen", 967},
};

}  // namespace

// The span views a static array and stays valid for the whole program.
std::span<const Country> countries() {
    return kCountries;
}

// Each entry becomes name, blank and code in brackets, so {"Germany", 49} gives "Germany (49)";
// the vector is reserved to the table size up front.
std::vector<std::string> countryList() {
    std::vector<std::string> list;
    list.reserve(std::size(kCountries));
    for (const Country& c : kCountries)
        list.push_back(std::string(c.name) + " (" + std::to_string(c.code) + ")");
    return list;
}

// A linear scan that returns the first match. An unknown code, such as 0, gives nothing.
std::optional<Country> countryByCode(int code) {
    for (const Country& c : kCountries)
        if (c.code == code)
            return c;
    return std::nullopt;
}

}  // namespace pelmar::line
