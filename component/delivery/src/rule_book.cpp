/*
 * Keeps the list of delivery rules in the ServerList record file and guards every change against
 * damaged data. load rereads the file into rows_, each row carrying its record number and the
 * exact bytes read. It marks the book damaged when the file cannot be read or holds a record that
 * is not a rule. add, change and clear reload first and refuse to work on a damaged book. change
 * and remove hand the store each row's number with its bytes, and store Mismatch or OutOfRange
 * outcomes come back as Changed. Every edit reloads afterwards, and a removal that leaves no rules
 * deletes the file.
 */
#include "pelmar/delivery/rule_book.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace pelmar::delivery {

namespace {

constexpr int kRulesKind = static_cast<int>(records::RecordKind::ServerList);

// Lowercases each byte with std::tolower, so address comparisons ignore case.
std::string folded(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Two rules are the same when they join the same number (digits) to the same address (any case).
bool sameRule(const DeliveryRule& a, const DeliveryRule& b) {
    return a.kind == b.kind && digitsOf(a.number()) == digitsOf(b.number()) &&
           folded(a.address()) == folded(b.address());
}

// Done gives the default result, Mismatch and OutOfRange become Changed, Damaged stays Damaged,
// and any other outcome is Failed. Each keeps the store's message.
RuleResult fromFile(const records::FileResult& result) {
    switch (result.outcome) {
    case records::FileOutcome::Done:
        return {};
    case records::FileOutcome::Mismatch:
    case records::FileOutcome::OutOfRange:
        return {RuleOutcome::Changed, std::nullopt, result.message};
    case records::FileOutcome::Damaged:
        return {RuleOutcome::Damaged, std::nullopt, result.message};
    default:
        return {RuleOutcome::Failed, std::nullopt, result.message};
    }
}

}  // namespace

RuleBook::RuleBook(records::RecordStore& store) : store_(store) {}

void RuleBook::load() {
    rows_.clear();
    damaged_ = false;
    // No file for the kind, or a missing file, leaves an empty, undamaged book.
    std::optional<records::RecordFile> file = store_.fileOf(kRulesKind);
    if (!file)
        return;
    records::LoadedRecords loaded = file->load();
    if (loaded.result.outcome == records::FileOutcome::Missing)
        return;
    // Any other load failure marks the book damaged, so edits refuse until it reads cleanly.
    if (!loaded.result.ok()) {
        damaged_ = true;
        return;
    }
    for (std::uint32_t n = 0; n < loaded.result.count; ++n) {
        // Record n starts at n * kRuleSize. The raw bytes are kept with the row for later modRec
        // and removeRecords calls.
        std::string bytes = loaded.records.substr(std::size_t{n} * kRuleSize, kRuleSize);
        std::optional<DeliveryRule> rule = decodeRule(bytes);
        if (!rule) {
            // A record that is no rule means the file is not what we wrote.
            rows_.clear();
            damaged_ = true;
            return;
        }
        rows_.push_back(RuleRow{n, std::move(bytes), std::move(*rule)});
    }
}

std::vector<RuleRow> RuleBook::rowsOf(RuleKind kind) const {
    std::vector<RuleRow> out;
    std::copy_if(rows_.begin(), rows_.end(), std::back_inserter(out),
                 [&](const RuleRow& row) { return row.rule.kind == kind; });
    return out;
}

RuleResult RuleBook::refuseDamaged() const {
    return {RuleOutcome::Damaged, std::nullopt, "the rule file is damaged"};
}

bool RuleBook::listed(const DeliveryRule& rule, const RuleRow* except) const {
    return std::any_of(rows_.begin(), rows_.end(), [&](const RuleRow& row) {
        // The excepted row is matched by record number, so change does not find the rule it is
        // replacing as a duplicate.
        return (!except || row.number != except->number) && sameRule(row.rule, rule);
    });
}

RuleResult RuleBook::add(const DeliveryRule& rule) {
    // Reloading first means validation and the duplicate test run against the file as it is now,
    // not as it was at the last call.
    load();
    if (damaged_)
        return refuseDamaged();
    if (std::optional<RuleProblem> problem = checkRule(rule))
        return {RuleOutcome::Invalid, problem, "the rule cannot be saved"};
    if (listed(rule, nullptr))
        return {RuleOutcome::Duplicate, std::nullopt, "the rule is already listed"};
    // encodeRule can still fail after checkRule passes, when CP1251 conversion fails or the
    // converted text is too wide. That case is reported as TooLong.
    std::optional<std::string> bytes = encodeRule(rule);
    if (!bytes)
        return {RuleOutcome::Invalid, RuleProblem::TooLong, "the rule cannot be stored"};
    if (rows_.empty()) {
        // The first rule makes the file (a file that holds records is kept as it is).
        if (RuleResult created = fromFile(store_.createDB(kRulesKind)); !created.ok())
            return created;
    }
    RuleResult result = fromFile(store_.addRec(kRulesKind, *bytes));
    // Reloaded whatever the outcome, so rows_ reflects the file even after a failed write.
    load();
    return result;
}

RuleResult RuleBook::change(const RuleRow& row, DeliveryRule rule) {
    // A change never moves a rule between kinds: the stored row's kind wins over the one passed
    // in.
    rule.kind = row.rule.kind;
    load();
    if (damaged_)
        return refuseDamaged();
    if (std::optional<RuleProblem> problem = checkRule(rule))
        return {RuleOutcome::Invalid, problem, "the rule cannot be saved"};
    if (listed(rule, &row))
        return {RuleOutcome::Duplicate, std::nullopt, "the rule is already listed"};
    std::optional<std::string> bytes = encodeRule(rule);
    if (!bytes)
        return {RuleOutcome::Invalid, RuleProblem::TooLong, "the rule cannot be stored"};
    RuleResult result = fromFile(
        store_.modRec(kRulesKind, records::kModeOverwrite, row.number, *bytes, row.bytes));
    load();
    return result;
}

RuleResult RuleBook::remove(const std::vector<RuleRow>& rows) {
    // An empty selection succeeds without touching the file.
    if (rows.empty())
        return {};
    std::vector<records::RecordFile::RecordRef> refs;
    for (const RuleRow& row : rows)
        refs.push_back({row.number, row.bytes});
    // Removal does not reload first. The numbers and bytes of the given rows go to the store as
    // they are.
    RuleResult result = fromFile(store_.removeRecords(kRulesKind, refs));
    load();
    // The file is deleted only after a successful removal, and only when it left no rules.
    if (result.ok())
        removeFileWhenEmpty();
    return result;
}

RuleResult RuleBook::clear(RuleKind kind) {
    load();
    if (damaged_)
        return refuseDamaged();
    return remove(rowsOf(kind));
}

void RuleBook::removeFileWhenEmpty() {
    // A damaged book is never deleted, since its rows_ are empty only because the file could not
    // be read.
    if (!rows_.empty() || damaged_)
        return;
    if (std::optional<records::RecordFile> file = store_.fileOf(kRulesKind)) {
        std::error_code ignored;
        std::filesystem::remove(file->path(), ignored);
    }
}

}  // namespace pelmar::delivery
