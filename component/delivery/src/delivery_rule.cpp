/*
 * Converts delivery rules to and from fixed-width records and tests whether their fields are
 * usable. A rule's source and destination are stored as CP1251 text in two fields of
 * kRuleFieldWidth bytes each. A two-letter kind code follows at kRuleKindOffset, inside a
 * zero-filled record of kRuleSize bytes. encodeRule and decodeRule are the two directions of that
 * layout. checkRule applies the content tests (non-empty, length, dialable number, plain address),
 * which the rule book runs before encoding. digitsOf and isPlainAddress are also used by the rule
 * book and the sender check.
 */
#include "pelmar/delivery/delivery_rule.h"

#include <algorithm>

#include "pelmar/platform/codepage.h"
#include "pelmar/records/record_bytes.h"

namespace pelmar::delivery {

// Any kind other than FaxToMail maps to "MF", so the code is always one of the two strings
// kindOfCode accepts.
std::string_view kindCode(RuleKind kind) { return kind == RuleKind::FaxToMail ? "FM" : "MF"; }

// Inverse of kindCode. Any other two bytes give nullopt, including zeros in an unwritten field,
// and decodeRule treats that as a record that is not a rule.
std::optional<RuleKind> kindOfCode(std::string_view code) {
    if (code == "FM")
        return RuleKind::FaxToMail;
    if (code == "MF")
        return RuleKind::MailToFax;
    return std::nullopt;
}

std::optional<std::string> encodeRule(const DeliveryRule& rule) {
    std::optional<std::string> source = utf8ToCp1251(rule.source);
    std::optional<std::string> destination = utf8ToCp1251(rule.destination);
    // The width limit is checked on the converted CP1251 bytes, since those are what the field
    // holds. A failed conversion or an overlong field refuses the whole rule instead of cutting
    // it.
    if (!source || !destination || source->size() > kRuleFieldWidth ||
        destination->size() > kRuleFieldWidth)
        return std::nullopt;
    // Zero-filled, so any bytes of a field that its text does not cover are zero.
    std::string record(kRuleSize, '\0');
    records::setField(record, 0, kRuleFieldWidth, *source);
    records::setField(record, kRuleFieldWidth, kRuleFieldWidth, *destination);
    records::setField(record, kRuleKindOffset, 2, kindCode(rule.kind));
    return record;
}

std::optional<DeliveryRule> decodeRule(std::string_view record) {
    // A short record cannot hold the kind code, so it is rejected before any substr past its end.
    if (record.size() < kRuleSize)
        return std::nullopt;
    std::optional<RuleKind> kind = kindOfCode(record.substr(kRuleKindOffset, 2));
    if (!kind)
        return std::nullopt;
    DeliveryRule rule;
    rule.kind = *kind;
    rule.source = cp1251ToUtf8(records::fieldText(record, 0, kRuleFieldWidth));
    rule.destination = cp1251ToUtf8(records::fieldText(record, kRuleFieldWidth, kRuleFieldWidth));
    return rule;
}

// Keeps only ASCII digits, so "+7 495 12" gives "749512". This lets numbers be compared whatever
// their spacing.
std::string digitsOf(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
}

// A number may hold only digits, '+' and spaces, and it must have at least three digits. "+7 1"
// fails with two digits, and an empty text fails too.
bool isDialNumber(std::string_view text) {
    bool allowed = std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '+' || c == ' ';
    });
    return allowed && digitsOf(text).size() >= 3;
}

bool isPlainAddress(std::string_view text) {
    // Requires exactly one '@', neither first nor last, and at most 254 bytes in all. "@b", "a@"
    // and "a@b@c" are all refused here.
    std::size_t at = text.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 >= text.size() ||
        text.find('@', at + 1) != std::string_view::npos || text.size() > 254)
        return false;
    // Allows printable ASCII only, minus the listed specials, so spaces, control bytes and any
    // non-ASCII byte are refused.
    auto atomChar = [](char c) {
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F)
            return false;
        return std::string_view("()<>[]:;,\\\"").find(c) == std::string_view::npos;
    };
    if (!std::all_of(text.begin(), text.end(), [&](char c) { return c == '@' || atomChar(c); }))
        return false;
    std::string_view local = text.substr(0, at);
    std::string_view domain = text.substr(at + 1);
    // front() and back() are safe here because the checks above leave both parts non-empty. "a.@b"
    // and "a@b..c" fail at this step.
    auto dotsSound = [](std::string_view part) {
        return part.front() != '.' && part.back() != '.' &&
               part.find("..") == std::string_view::npos;
    };
    return dotsSound(local) && dotsSound(domain);
}

// The tests run in a fixed order and only the first problem is reported. The length test counts
// the UTF-8 bytes of the fields.
std::optional<RuleProblem> checkRule(const DeliveryRule& rule) {
    if (rule.source.empty() || rule.destination.empty())
        return RuleProblem::EmptyField;
    if (rule.source.size() > kRuleFieldWidth || rule.destination.size() > kRuleFieldWidth)
        return RuleProblem::TooLong;
    if (!isDialNumber(rule.number()))
        return RuleProblem::BadNumber;
    if (!isPlainAddress(rule.address()))
        return RuleProblem::BadAddress;
    return std::nullopt;
}

}  // namespace pelmar::delivery
