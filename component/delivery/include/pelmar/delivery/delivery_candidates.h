// Which journal records the delivery server moves in a cycle: received faxes to mail on ("FM"
// rules) and faxes that came by mail to fax out ("MF" rules). Only records dated at or after
// the moment the server was switched on count; each date is read in the form it was written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pelmar/delivery/delivery_rule.h"
#include "pelmar/platform/clock.h"

namespace pelmar::delivery {

// The delivery notes of a journal record: "Done", "Try n" (n failed attempts), "Failed",
// "Refused".
inline constexpr int kMaxAttempts = 3;
inline constexpr std::string_view kFailedNote = "Failed";
inline constexpr std::string_view kRefusedNote = "Refused";
// Failed attempts so far; nothing when the note is final (or names something else).
std::optional<int> attemptsOf(std::string_view note);
// The note after one more failed attempt: "Try n", "Failed" at the last.
std::string noteAfterFailure(int attemptsBefore);

struct JournalRow {
    std::uint32_t number = 0;  // file record number
    std::string bytes;
};

// A record to forward and every address it goes to.
struct Forward {
    JournalRow row;
    std::filesystem::path file;
    std::vector<std::string> addresses;
    int attempts = 0;
};

// The remote party's digits equal the rule's, or the longer ends with the shorter and the
// shorter has at least seven digits. A station identity that merely holds the number does not.
bool sameFaxNumber(std::string_view remoteParty, std::string_view ruleNumber);

std::vector<Forward> forwardsDue(const std::vector<JournalRow>& journal,
                                 const std::vector<DeliveryRule>& rules,
                                 const LocalDateTime& switchedOn);

// A fax that came by mail, with the companion text beside it.
struct MailedFax {
    JournalRow row;
    std::filesystem::path file;
    std::filesystem::path companion;
    int attempts = 0;
    int pages = 0;
};

std::vector<MailedFax> mailedFaxesDue(const std::vector<JournalRow>& journal,
                                      const LocalDateTime& switchedOn);

}  // namespace pelmar::delivery
