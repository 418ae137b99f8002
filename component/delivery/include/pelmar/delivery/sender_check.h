// Whether a mail may be faxed out under an "MF" rule. The sender's From must hold exactly one
// address, the rule's own (whole address, any case; a display name does not count), and the
// Subject must hold the rule's secret word as a word of its own. Optionally the user's own
// mail server must also have vouched for the sender (Authentication-Results with dmarc=pass).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pelmar::delivery {

// The header lines the mail fetcher keeps beside a fax that came by mail.
struct CompanionHeaders {
    std::string from;
    std::string subject;
    std::string authenticationResults;
};
CompanionHeaders readCompanionHeaders(std::string_view text);

// The one address a From header names; nothing when it names none or more than one, or when
// the address is not a plain one.
std::optional<std::string> singleSenderAddress(std::string_view fromHeader);

// Equal texts in a time that does not depend on where they differ.
bool sameSecret(std::string_view a, std::string_view b);
// Whether one of the blank-separated words of the subject is the secret.
bool subjectHoldsSecret(std::string_view subject, std::string_view secret);

enum class Refusal { None, NoSender, WrongSender, NoSecret, WrongSecret, NotVouched };
std::string_view refusalText(Refusal refusal);

// trustedServerId empty: the optional check is off.
Refusal checkSender(const CompanionHeaders& mail, std::string_view ruleAddress,
                    std::string_view secret, std::string_view trustedServerId);

// A new secret word: 12 characters of an alphabet without look-alikes (no 0/O, 1/l/I).
// `randomBytes` fills a buffer with random bytes (the system's source by default).
using RandomSource = std::function<void(unsigned char* data, std::size_t size)>;
std::string makeSecretWord(const RandomSource& randomBytes = {});
inline constexpr std::size_t kSecretLength = 12;

// The name a rule's secret is kept under in the secrets store: "delivery." and the address,
// lower-cased and hex-encoded.
std::string secretNameFor(std::string_view address);

}  // namespace pelmar::delivery
