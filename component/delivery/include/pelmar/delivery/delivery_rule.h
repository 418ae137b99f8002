// One rule of the delivery server ("SrvTl.dat", 162 bytes each, Windows-1251, NUL-padded):
// faxes from a number mailed on to an address ("FM"), or mail from an address faxed out to a
// number ("MF").
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelmar::delivery {

inline constexpr std::size_t kRuleSize = 162;
inline constexpr std::size_t kRuleFieldWidth = 80;
inline constexpr std::size_t kRuleKindOffset = 160;

enum class RuleKind { FaxToMail, MailToFax };

struct DeliveryRule {
    RuleKind kind = RuleKind::FaxToMail;
    std::string source;       // FM: a fax number; MF: an address
    std::string destination;  // FM: an address; MF: a fax number

    const std::string& number() const { return kind == RuleKind::FaxToMail ? source : destination; }
    const std::string& address() const {
        return kind == RuleKind::FaxToMail ? destination : source;
    }
    friend bool operator==(const DeliveryRule&, const DeliveryRule&) = default;
};

std::string_view kindCode(RuleKind kind);  // "FM" or "MF"
std::optional<RuleKind> kindOfCode(std::string_view code);

// The record's bytes; nothing when a field is too long or holds characters Windows-1251 lacks.
std::optional<std::string> encodeRule(const DeliveryRule& rule);
// Nothing when the record is short or its kind is neither "FM" nor "MF".
std::optional<DeliveryRule> decodeRule(std::string_view record);

// What is wrong with a rule before it is saved; nothing when it can be saved.
enum class RuleProblem { EmptyField, BadNumber, BadAddress, TooLong };
std::optional<RuleProblem> checkRule(const DeliveryRule& rule);

// A fax number as dialled: digits, "+" and blanks, at least three digits.
bool isDialNumber(std::string_view text);
// One plain ASCII address, local@domain, no display name, no blanks or angle brackets.
bool isPlainAddress(std::string_view text);
// The digits of a number, in order.
std::string digitsOf(std::string_view text);

}  // namespace pelmar::delivery
