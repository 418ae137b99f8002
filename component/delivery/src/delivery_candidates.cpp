/*
 * Picks out of the journal the received faxes the delivery server still has to handle. These are
 * faxes from a number that some "FM" rule names, which are to be mailed on, and faxes that came by
 * mail, which are to be faxed out. A row is due only while its note counts attempts (empty or "Try
 * N"), its moment is at or after the server's switch-on, and it names a ".pmx" or ".tif" file.
 * attemptsOf reads that count and noteAfterFailure writes the next one, or the failed note once
 * kMaxAttempts is reached.
 */
#include "pelmar/delivery/delivery_candidates.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>

#include "pelmar/mail/attachment_store.h"
#include "pelmar/records/journal_record.h"

namespace pelmar::delivery {

namespace journal = records::journal;

namespace {

// The comparison ignores case, so ".PMX" and ".Tif" count as fax files too.
bool endsWithNoCase(std::string_view text, std::string_view tail) {
    if (text.size() < tail.size())
        return false;
    return std::equal(tail.begin(), tail.end(), text.end() - tail.size(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

bool isFaxFile(std::string_view name) {
    return endsWithNoCase(name, ".pmx") || endsWithNoCase(name, ".tif");
}

bool isFile(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

bool isIncoming(char kind) {
    return kind == journal::kNewIncoming || kind == journal::kSeenIncoming;
}

// A record whose moment cannot be read is never due.
bool atOrAfter(std::string_view record, const LocalDateTime& switchedOn) {
    std::optional<LocalDateTime> moment = journal::journalMoment(record);
    return moment && *moment >= switchedOn;
}

// An unreadable page count gives 0.
int pagesOf(std::string_view text) {
    int pages = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pages);
    return error == std::errc() ? pages : 0;
}

}  // namespace

// An empty note means 0 attempts. "Try N" with a whole positive N means N attempts. Any other
// note, such as "Try 0" or "Try 2x", gives nothing, so the row is not due.
std::optional<int> attemptsOf(std::string_view note) {
    if (note.empty())
        return 0;
    if (note.starts_with("Try ")) {
        int n = 0;
        auto [end, error] = std::from_chars(note.data() + 4, note.data() + note.size(), n);
        if (error == std::errc() && end == note.data() + note.size() && n > 0)
            return n;
    }
    return std::nullopt;
}

std::string noteAfterFailure(int attemptsBefore) {
    int attempts = attemptsBefore + 1;
    return attempts >= kMaxAttempts ? std::string(kFailedNote)
                                    : "Try " + std::to_string(attempts);
}

// Only the digits are compared, so blanks, "+" and dashes do not matter. Numbers of different
// lengths still match when the shorter one has at least seven digits and ends the longer one. For
// example, 74951234567 and 1234567 match, but 1234567 and 4567 do not. A side with no digits never
// matches.
bool sameFaxNumber(std::string_view remoteParty, std::string_view ruleNumber) {
    std::string a = digitsOf(remoteParty);
    std::string b = digitsOf(ruleNumber);
    if (a.empty() || b.empty())
        return false;
    if (a == b)
        return true;
    const std::string& shorter = a.size() < b.size() ? a : b;
    const std::string& longer = a.size() < b.size() ? b : a;
    return shorter.size() >= 7 && longer.ends_with(shorter);
}

// Rows whose remote party is the mail party are left to mailedFaxesDue. Each matching "FM" rule
// adds its address only once. A fax is not returned when no rule matches, when it dates from
// before the switch-on, or when its path is not a regular file.
std::vector<Forward> forwardsDue(const std::vector<JournalRow>& rows,
                                 const std::vector<DeliveryRule>& rules,
                                 const LocalDateTime& switchedOn) {
    std::vector<Forward> due;
    for (const JournalRow& row : rows) {
        journal::JournalEntry entry = journal::readJournalRecord(row.bytes);
        if (!isIncoming(entry.kind) || !isFaxFile(entry.fileName))
            continue;
        std::optional<int> attempts = attemptsOf(entry.note);
        if (!attempts || entry.remoteParty == journal::kMailParty)
            continue;
        Forward forward{row, entry.path, {}, *attempts};
        for (const DeliveryRule& rule : rules)
            if (rule.kind == RuleKind::FaxToMail && sameFaxNumber(entry.remoteParty, rule.number()) &&
                std::find(forward.addresses.begin(), forward.addresses.end(), rule.address()) ==
                    forward.addresses.end())
                forward.addresses.push_back(rule.address());
        if (forward.addresses.empty() || !atOrAfter(row.bytes, switchedOn) || !isFile(forward.file))
            continue;
        due.push_back(std::move(forward));
    }
    return due;
}

// No rule is matched here. The sender is judged later from the companion headers, whose path is
// derived from the fax file.
std::vector<MailedFax> mailedFaxesDue(const std::vector<JournalRow>& rows,
                                      const LocalDateTime& switchedOn) {
    std::vector<MailedFax> due;
    for (const JournalRow& row : rows) {
        journal::JournalEntry entry = journal::readJournalRecord(row.bytes);
        if (!isIncoming(entry.kind) || !isFaxFile(entry.fileName) ||
            entry.remoteParty != journal::kMailParty)
            continue;
        std::optional<int> attempts = attemptsOf(entry.note);
        if (!attempts || !atOrAfter(row.bytes, switchedOn))
            continue;
        std::filesystem::path file = entry.path;
        due.push_back(MailedFax{row, file, mail::companionPath(file), *attempts, pagesOf(entry.pages)});
    }
    return due;
}

}  // namespace pelmar::delivery
