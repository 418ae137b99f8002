// The rule list in "SrvTl.dat": what may be saved, and changes that touch only what was read.
#include <gtest/gtest.h>

#include "pelmar/delivery/rule_book.h"
#include "pelmar/records/record_store.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::delivery {
namespace {

using testing::readFile;
using testing::writeFile;

// Each helper takes the source first and then the destination, in the rule's own direction: a fax
// number first for fax-to-mail, an address first for mail-to-fax.
DeliveryRule fm(std::string number, std::string address) {
    return {RuleKind::FaxToMail, std::move(number), std::move(address)};
}
DeliveryRule mf(std::string address, std::string number) {
    return {RuleKind::MailToFax, std::move(address), std::move(number)};
}

// A record is kRuleSize (162) bytes. The destination field begins at offset 80 and is followed by
// a zero byte at 94 after its 14 characters, and the two-letter kind sits at offsets 160-161. A
// record with any other kind is unreadable rather than guessed.
TEST(DeliveryRule, RecordKeepsFieldsAndKindAt162Bytes) {
    std::optional<std::string> bytes = encodeRule(mf("boss@co.com", "+7 495 1234567"));
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), kRuleSize);
    EXPECT_EQ(bytes->substr(160, 2), "MF");
    EXPECT_EQ(bytes->substr(80, 14), "+7 495 1234567");
    EXPECT_EQ((*bytes)[94], '\0');
    EXPECT_EQ(decodeRule(*bytes), mf("boss@co.com", "+7 495 1234567"));
    std::string wrongKind = *bytes;
    wrongKind[160] = 'X';
    EXPECT_FALSE(decodeRule(wrongKind));
}

TEST(DeliveryRule, OnlySoundRulesCanBeSaved) {
    // Numbers fail on brackets, a comma or too few digits ("55"). Addresses fail on the
    // display-name form, lists, a doubled "@" or dot, and non-ASCII letters, while a plus and dots
    // in the local part pass. The last row is 75 + 7 = 82 characters and is reported as TooLong.
    struct Case {
        DeliveryRule rule;
        std::optional<RuleProblem> problem;
    } cases[] = {
        {fm("5551234", "boss@co.com"), std::nullopt},
        {mf("Boss.Name+fax@mail.co.com", "+7 (495)"), RuleProblem::BadNumber},
        {fm("", "boss@co.com"), RuleProblem::EmptyField},
        {fm("55", "boss@co.com"), RuleProblem::BadNumber},
        {fm("555 1234,9", "boss@co.com"), RuleProblem::BadNumber},
        {fm("5551234", "Boss <boss@co.com>"), RuleProblem::BadAddress},
        {fm("5551234", "boss@co.com, x@y.z"), RuleProblem::BadAddress},
        {fm("5551234", "boss@@co.com"), RuleProblem::BadAddress},
        {fm("5551234", "boss@co..com"), RuleProblem::BadAddress},
        {fm("5551234", "босс@co.com"), RuleProblem::BadAddress},
        {fm("5551234", std::string(75, 'a') + "@co.com"), RuleProblem::TooLong},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkRule(c.rule), c.problem) << c.rule.source << " / " << c.rule.destination;
}

class RuleBookTest : public ::testing::Test {
  protected:
    // Each test gets an empty temporary folder, and the book works through a record store rooted
    // there.
    RuleBookTest() : store_(dir_.path()), book_(store_) {}
    std::filesystem::path file() const { return dir_ / "SrvTl.dat"; }
    void addAll(const std::vector<DeliveryRule>& rules) {
        for (const DeliveryRule& rule : rules)
            ASSERT_TRUE(book_.add(rule).ok()) << rule.source;
    }
    std::vector<std::string> sources() const {
        std::vector<std::string> out;
        for (const RuleRow& row : book_.rows())
            out.push_back(row.rule.source);
        return out;
    }

    // Declaration order is construction order. The folder must exist before the store that points
    // into it, and the store before the book that uses it.
    testing::TempFolder dir_;
    records::RecordStore store_;
    RuleBook book_;
};

TEST_F(RuleBookTest, DuplicatesAndBadRulesAreRefusedWithoutWriting) {
    addAll({fm("555 1234", "boss@co.com")});
    EXPECT_EQ(book_.add(fm("5551234", "BOSS@co.com")).outcome, RuleOutcome::Duplicate);
    RuleResult bad = book_.add(fm("5551234", "not an address"));
    EXPECT_EQ(bad.outcome, RuleOutcome::Invalid);
    EXPECT_EQ(bad.problem, RuleProblem::BadAddress);
    // Reloading from disk shows that neither refused add wrote anything.
    book_.load();
    EXPECT_EQ(book_.rows().size(), 1u);
    // The same pair in the other direction is another rule.
    EXPECT_TRUE(book_.add(mf("boss@co.com", "5551234")).ok());
}

TEST_F(RuleBookTest, ThreeAdjacentRulesDeletedExactly) {
    addAll({fm("1111111", "a@x.y"), fm("2222222", "b@x.y"), fm("3333333", "c@x.y"),
            fm("4444444", "d@x.y"), fm("5555555", "e@x.y")});
    // Rows two to four, copied from the current list.
    std::vector<RuleRow> middle(book_.rows().begin() + 1, book_.rows().begin() + 4);
    ASSERT_TRUE(book_.remove(middle).ok());
    EXPECT_EQ(sources(), (std::vector<std::string>{"1111111", "5555555"}));
    // Removing every row deletes the file itself.
    ASSERT_TRUE(book_.remove(book_.rows()).ok());
    EXPECT_FALSE(std::filesystem::exists(file())) << "the file goes with its last rule";
}

TEST_F(RuleBookTest, ClearKeepsTheOtherKind) {
    addAll({fm("1111111", "a@x.y"), mf("b@x.y", "2222222"), fm("3333333", "c@x.y")});
    // Only the fax-to-mail rules go; the file stays because a mail-to-fax rule remains.
    ASSERT_TRUE(book_.clear(RuleKind::FaxToMail).ok());
    ASSERT_EQ(book_.rows().size(), 1u);
    EXPECT_EQ(book_.rows()[0].rule, mf("b@x.y", "2222222"));
    EXPECT_TRUE(std::filesystem::exists(file()));
}

TEST_F(RuleBookTest, RuleChangedByAnotherProcessIsNeitherDeletedNorOverwritten) {
    addAll({fm("1111111", "a@x.y"), fm("2222222", "b@x.y")});
    // A copy of the row as this book read it, taken before the other book changes it.
    RuleRow seen = book_.rows()[1];
    // A second book on the same store, standing for another process.
    RuleBook other(store_);
    other.load();
    ASSERT_TRUE(other.change(other.rows()[1], fm("2222222", "new@x.y")).ok());

    // The stale row no longer matches the file, so both remove and change refuse with Changed, and
    // the other book's edit survives the reload.
    EXPECT_EQ(book_.remove({seen}).outcome, RuleOutcome::Changed);
    EXPECT_EQ(book_.change(seen, fm("9999999", "z@x.y")).outcome, RuleOutcome::Changed);
    book_.load();
    ASSERT_EQ(book_.rows().size(), 2u);
    EXPECT_EQ(book_.rows()[1].rule, fm("2222222", "new@x.y"));
}

// A file that is not a record file is reported as damaged and shows no rows. Every write is
// refused, so its content is kept byte for byte.
TEST_F(RuleBookTest, DamagedFileShowsNothingAndStaysUntouched) {
    const std::string junk = "not a record file at all, but somebody's notes";
    writeFile(file(), junk);
    book_.load();
    EXPECT_TRUE(book_.damaged());
    EXPECT_TRUE(book_.rows().empty());
    EXPECT_EQ(book_.add(fm("5551234", "a@x.y")).outcome, RuleOutcome::Damaged);
    EXPECT_EQ(book_.clear(RuleKind::FaxToMail).outcome, RuleOutcome::Damaged);
    EXPECT_EQ(readFile(file()), junk);
}

}  // namespace
}  // namespace pelmar::delivery
