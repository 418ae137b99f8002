/*
 * Reads and sets a SANE device's options by name, and turns their constraints into number choices
 * that a wanted value can be snapped to. numberChoices converts an INT or FIXED descriptor's
 * range, word list or lack of constraint into a NumberChoices, which valueAtOrAbove and
 * valueAtOrBelow then pick an allowed value from. DeviceOptions looks up the descriptor by name on
 * every call through find, then checks its type, activity and size before getting or setting the
 * value through sane_control_option. preferredMode ranks scan-mode names from lineart through grey
 * to colour.
 */
#include "pelmar/scanner/sane_options.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pelmar::scanner {

namespace {

// FIXED words are converted with SANE_UNFIX; any other type is taken as a plain integer word.
double fromWord(SANE_Value_Type type, SANE_Word w) {
    return type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : static_cast<double>(w);
}

SANE_Word toWord(SANE_Value_Type type, double v) {
    // Integers are rounded to the nearest value, so 199.6 becomes 200 rather than 199.
    return type == SANE_TYPE_FIXED ? SANE_FIX(v) : static_cast<SANE_Word>(std::lround(v));
}

bool sameText(std::string_view a, std::string_view b) {
    // The lengths are compared first, so strncasecmp compares whole strings without regard to
    // case: "gray" matches "Gray", but "Gray16" does not.
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::optional<NumberChoices> numberChoices(const SANE_Option_Descriptor& d) {
    // Only number options with at least one byte of value get choices.
    if ((d.type != SANE_TYPE_INT && d.type != SANE_TYPE_FIXED) || d.size < 1)
        return std::nullopt;
    NumberChoices c;
    if (d.constraint_type == SANE_CONSTRAINT_RANGE && d.constraint.range) {
        c.isRange = true;
        c.min = fromWord(d.type, d.constraint.range->min);
        c.max = fromWord(d.type, d.constraint.range->max);
        c.step = fromWord(d.type, d.constraint.range->quant);
        if (c.max < c.min)
            return std::nullopt;
        return c;
    }
    if (d.constraint_type == SANE_CONSTRAINT_WORD_LIST && d.constraint.word_list) {
        // The first word of a SANE word list is its count, and the values follow at indices 1 to
        // count. At most 4096 are read, and a count of zero or less gives no values and so no
        // choices.
        const SANE_Word count = d.constraint.word_list[0];
        for (SANE_Word i = 1; i <= count && i <= 4096; ++i)
            c.values.push_back(fromWord(d.type, d.constraint.word_list[i]));
        if (c.values.empty())
            return std::nullopt;
        // Sorted so that both valueAt functions can walk the values in ascending order.
        std::sort(c.values.begin(), c.values.end());
        return c;
    }
    // No constraint: any value.
    c.isRange = true;
    c.min = -1e9;
    c.max = 1e9;
    return c;
}

double valueAtOrAbove(const NumberChoices& c, double wanted) {
    if (c.isRange) {
        if (wanted <= c.min)
            return c.min;
        if (wanted >= c.max)
            return c.max;
        if (c.step <= 0)
            return wanted;
        // Example: min 50, step 25, wanted 110 gives 60 / 25 = 2.4, ceil 3, so 125. The 1e-9 keeps
        // a value already on a step, whose quotient comes out a hair above a whole number, from
        // moving up one step. The result is capped at max.
        const double steps = std::ceil((wanted - c.min) / c.step - 1e-9);
        return std::min(c.max, c.min + steps * c.step);
    }
    for (double v : c.values)
        if (v >= wanted)
            return v;
    // For a list, this is the first value not below the wanted one; above every value, it is the
    // largest.
    return c.values.back();
}

double valueAtOrBelow(const NumberChoices& c, double wanted) {
    if (c.isRange) {
        if (wanted <= c.min)
            return c.min;
        if (wanted >= c.max)
            return c.max;
        if (c.step <= 0)
            return wanted;
        // Example: min 50, step 25, wanted 110 gives floor(2.4) = 2, so 100. The 1e-9 keeps
        // 2.9999999 counting as 3. No cap is needed because the result never exceeds wanted, which
        // is below max here.
        const double steps = std::floor((wanted - c.min) / c.step + 1e-9);
        return c.min + steps * c.step;
    }
    // Below every listed value, the smallest one is returned.
    double best = c.values.front();
    for (double v : c.values)
        if (v <= wanted)
            best = v;
    return best;
}

std::optional<std::string> preferredMode(const std::vector<std::string>& offered) {
    // Lineart names are tried first, then grey, then colour. The first rank with any offered match
    // wins, and within a rank the order of the offered list decides. The device's own spelling is
    // returned.
    static const std::vector<std::vector<std::string_view>> ranks = {
        {"Lineart", "Binary", "Black & White"}, {"Gray", "Grayscale", "Grey"}, {"Color", "Colour"}};
    for (const auto& names : ranks)
        for (const std::string& mode : offered)
            for (std::string_view name : names)
                if (sameText(mode, name))
                    return mode;
    return std::nullopt;
}

// Index 0 is not searched. The loop stops at the first null descriptor or after index 1023. On no
// match it returns -1 and leaves *out unchanged.
int DeviceOptions::find(std::string_view name, const SANE_Option_Descriptor** out) const {
    // Descriptors are looked up afresh: setting one option may change the others.
    for (SANE_Int i = 1; i < 1024; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle_, i);
        if (!d)
            break;
        if (d->name && name == d->name) {
            *out = d;
            return i;
        }
    }
    return -1;
}

bool DeviceOptions::has(std::string_view name) const {
    const SANE_Option_Descriptor* d = nullptr;
    // An inactive option counts as absent.
    return find(name, &d) >= 0 && SANE_OPTION_IS_ACTIVE(d->cap);
}

bool DeviceOptions::settable(std::string_view name) const {
    const SANE_Option_Descriptor* d = nullptr;
    return find(name, &d) >= 0 && SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap);
}

std::vector<std::string> DeviceOptions::strings(std::string_view name) const {
    const SANE_Option_Descriptor* d = nullptr;
    std::vector<std::string> out;
    // An empty vector is returned for an option that is missing, not a string, or not limited to a
    // list. Activity is not checked here.
    if (find(name, &d) < 0 || d->type != SANE_TYPE_STRING ||
        d->constraint_type != SANE_CONSTRAINT_STRING_LIST || !d->constraint.string_list)
        return out;
    // The list ends at a null pointer, and at most 256 entries are copied.
    for (int i = 0; d->constraint.string_list[i] && i < 256; ++i)
        out.emplace_back(d->constraint.string_list[i]);
    return out;
}

std::optional<NumberChoices> DeviceOptions::numbers(std::string_view name) const {
    const SANE_Option_Descriptor* d = nullptr;
    // An inactive option gives no choices, the same as a missing one.
    if (find(name, &d) < 0 || !SANE_OPTION_IS_ACTIVE(d->cap))
        return std::nullopt;
    return numberChoices(*d);
}

std::optional<SANE_Unit> DeviceOptions::unit(std::string_view name) const {
    const SANE_Option_Descriptor* d = nullptr;
    if (find(name, &d) < 0)
        return std::nullopt;
    // The unit is returned even for an inactive option.
    return d->unit;
}

Status DeviceOptions::setString(std::string_view name, const std::string& value) const {
    const SANE_Option_Descriptor* d = nullptr;
    const int index = find(name, &d);
    if (index < 0 || d->type != SANE_TYPE_STRING || d->size < 1)
        return Status::failure("the scanner has no option \"" + std::string(name) + "\"");
    // The buffer is the option's declared size and starts zero-filled. The copy always leaves the
    // last byte zero, so the value stays terminated. A longer value is cut: a size of 8 keeps the
    // first 7 characters.
    std::vector<char> buffer(static_cast<size_t>(d->size), '\0');
    std::memcpy(buffer.data(), value.data(), std::min(value.size(), buffer.size() - 1));
    const SANE_Status s =
        sane_control_option(handle_, index, SANE_ACTION_SET_VALUE, buffer.data(), nullptr);
    if (s != SANE_STATUS_GOOD)
        return Status::failure("cannot set " + std::string(name) + " " + value + ": " +
                               sane_strstatus(s));
    return Status::success();
}

Status DeviceOptions::setNumber(std::string_view name, double value) const {
    const SANE_Option_Descriptor* d = nullptr;
    const int index = find(name, &d);
    if (index < 0 || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || d->size < 1)
        return Status::failure("the scanner has no option \"" + std::string(name) + "\"");
    // An array option (some drivers have one value per channel) gets the value everywhere.
    const size_t count = static_cast<size_t>(d->size) / sizeof(SANE_Word);
    // The count is the size in bytes divided by the word size, so a size of 12 gives 3 words. A
    // size below one word still sends one word.
    std::vector<SANE_Word> words(std::max<size_t>(count, 1), toWord(d->type, value));
    const SANE_Status s =
        sane_control_option(handle_, index, SANE_ACTION_SET_VALUE, words.data(), nullptr);
    if (s != SANE_STATUS_GOOD)
        return Status::failure("cannot set " + std::string(name) + ": " + sane_strstatus(s));
    return Status::success();
}

std::optional<double> DeviceOptions::number(std::string_view name) const {
    const SANE_Option_Descriptor* d = nullptr;
    const int index = find(name, &d);
    if (index < 0 || !SANE_OPTION_IS_ACTIVE(d->cap) ||
        (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || d->size < 1 ||
        d->size > 4096 * static_cast<SANE_Int>(sizeof(SANE_Word)))
        return std::nullopt;
    // The vector holds one word more than the option's size. Only the first word is returned, so
    // an array option reports its first element.
    std::vector<SANE_Word> words(static_cast<size_t>(d->size) / sizeof(SANE_Word) + 1, 0);
    if (sane_control_option(handle_, index, SANE_ACTION_GET_VALUE, words.data(), nullptr) !=
        SANE_STATUS_GOOD)
        return std::nullopt;
    return fromWord(d->type, words[0]);
}

}  // namespace pelmar::scanner
