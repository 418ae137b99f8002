// The delivery server's rules as kept in "SrvTl.dat" through the record store. The rows of
// each kind are read into memory with the file record number and bytes each came from, so a
// change or a deletion touches only a rule that still holds what was read (a rule changed by
// another process meanwhile is left alone).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pelmar/delivery/delivery_rule.h"
#include "pelmar/records/record_store.h"

namespace pelmar::delivery {

struct RuleRow {
    std::uint32_t number = 0;  // the record's position in the file
    std::string bytes;         // as read
    DeliveryRule rule;
};

enum class RuleOutcome {
    Done,
    Invalid,     // the rule cannot be saved (see problem)
    Duplicate,   // the same rule is already listed
    Changed,     // another process changed or removed the rule meanwhile
    Damaged,     // "SrvTl.dat" is not a record file: left untouched
    Failed,      // the file could not be written
};

struct RuleResult {
    RuleOutcome outcome = RuleOutcome::Done;
    std::optional<RuleProblem> problem;
    std::string message;  // for traces
    bool ok() const { return outcome == RuleOutcome::Done; }
};

class RuleBook {
  public:
    explicit RuleBook(records::RecordStore& store);

    // Reads the file afresh. A missing file is an empty list; a damaged one is an empty list
    // with damaged() true, and nothing is written to it until it is mended.
    void load();
    bool damaged() const { return damaged_; }

    // Every rule in file order, or those of one kind.
    const std::vector<RuleRow>& rows() const { return rows_; }
    std::vector<RuleRow> rowsOf(RuleKind kind) const;

    RuleResult add(const DeliveryRule& rule);
    // Replaces a row's rule (the kind stays the row's).
    RuleResult change(const RuleRow& row, DeliveryRule rule);
    // Deletes the rows given, all or none; the file goes when no rule is left.
    RuleResult remove(const std::vector<RuleRow>& rows);
    // Deletes every rule of one kind, keeping the other's.
    RuleResult clear(RuleKind kind);

  private:
    RuleResult refuseDamaged() const;
    bool listed(const DeliveryRule& rule, const RuleRow* except) const;
    void removeFileWhenEmpty();

    records::RecordStore& store_;
    std::vector<RuleRow> rows_;
    bool damaged_ = false;
};

}  // namespace pelmar::delivery
