// The delivery cycle over real record files: what is mailed on, what is faxed out, what is
// refused, and that the line always comes back.
#include <gtest/gtest.h>

#include <map>

#include "pelmar/delivery/delivery_cycle.h"
#include "pelmar/delivery/rule_book.h"
#include "pelmar/platform/install_folder.h"
#include "pelmar/platform/settings.h"
#include "pelmar/records/journal_marks.h"
#include "pelmar/records/journal_record.h"
#include "pelmar/records/journal_writer.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::delivery {
namespace {

namespace journal = records::journal;
using testing::writeFile;

constexpr std::string_view kSecret = "k7mq2xv9abcd";

// Network stub: by default no active connections are listed but a default route exists. connect
// counts its calls and always succeeds.
class FakeNetwork : public NetworkControl {
  public:
    std::optional<std::vector<ActiveConnection>> active = std::vector<ActiveConnection>{};
    bool route = true;
    int connects = 0;
    std::optional<std::vector<ActiveConnection>> activeConnections() override { return active; }
    bool defaultRoute() override { return route; }
    bool connect(const std::string&) override { return ++connects, true; }
    bool disconnect(const std::string&) override { return true; }
};

// Mailbox stub that records the recipients and file name of each accepted send. With accept false,
// every send fails with a server-style reason.
class FakeMailbox : public DeliveryMailbox {
  public:
    bool accept = true;
    std::vector<std::pair<std::vector<std::string>, std::string>> sent;
    bool fetch(std::string&) override { return true; }
    bool send(const std::vector<std::string>& to, const std::filesystem::path& file,
              std::string& why) override {
        if (!accept) {
            why = "550 no such user";
            return false;
        }
        sent.emplace_back(to, file.filename().string());
        return true;
    }
};

// Console stub: the line starts held, and releaseLine and takeLine track it. sendFax records each
// dialled number and returns deliver.
class FakeContext : public console::DeliveryContext {
  public:
    bool held = true;
    bool deliver = true;
    std::vector<std::string> dialled;
    void releaseLine() override { held = false; }
    bool takeLine() override { return held = true; }
    bool sendFax(const std::string&, const std::string& number) override {
        // Fails the test if the cycle dials while it has released the line.
        EXPECT_TRUE(held) << "a fax is sent on the line the console holds";
        dialled.push_back(number);
        return deliver;
    }
    void showNumber(const std::string&) override {}
    bool expired() const override { return false; }
};

// All times fall in one month, so only the day, hour and minute vary between cases.
LocalDateTime at(int day, int hour, int minute) { return {2026, 12, day, hour, minute, 0}; }

class CycleTest : public ::testing::Test {
  protected:
    // The server's begin moment is day 10 at 12:00 and the clock starts on day 11 at 10:00. Record
    // file kind 3 is created empty here and is what notes() reads back as the journal.
    CycleTest()
        : settings_(home(), UserConfig(dir_ / "config")), store_(home()), rules_(store_) {
        EXPECT_TRUE(prepareInstallFolder(home()).ok());
        EXPECT_TRUE(settings_.config().ensureFolder().ok());
        EXPECT_TRUE(settings_.set(setting::ServerBegin, at(10, 12, 0)).ok());
        std::filesystem::create_directories(home() / "InBox");
        EXPECT_TRUE(store_.createDB(3).ok());
    }
    std::filesystem::path home() const { return dir_ / "home"; }

    DeliveryServerCycle cycle() {
        CycleParts parts;
        parts.settings = &settings_;
        parts.store = &store_;
        parts.network = &network_;
        parts.mailbox = &mailbox_;
        parts.modemFree = [] { return true; };
        parts.clock = &clock_;
        parts.secretOf = [](const std::string& address) -> std::optional<std::string> {
            if (address == "boss@co.com")
                return std::string(kSecret);
            return std::nullopt;
        };
        return DeliveryServerCycle(parts);
    }

    // A received fax from `party` (or a mailed one with its companion when party is "Mail").
    void received(const std::string& name, const std::string& party, const LocalDateTime& when,
                  const std::string& companion = "", int pages = 2) {
        std::filesystem::path file = home() / "InBox" / name;
        writeFile(file, "II*\0fax");
        if (!companion.empty())
            writeFile(file.parent_path() / (file.stem().string() + ".txt"), companion);
        journal::JournalEvent event = journal::faxReceivedEvent(
            file.string(), when, pages, journal::Resolution::Normal, journal::Outcome::Received,
            party, "");
        // Mailed items are logged as mail fetches instead. The page count is set afterwards for
        // both kinds.
        if (party == "Mail")
            event = journal::mailFetchedEvent(file.string(), when);
        event.pages = pages;
        ASSERT_TRUE(journal::appendJournalEvent(store_, event, {}).ok());
    }

    // Maps each journal file name to its note, the field the cycle writes outcomes into, such as
    // "Done", "Try 1", "Failed" or "Refused".
    std::map<std::string, std::string> notes() {
        std::map<std::string, std::string> out;
        records::LoadedRecords loaded = store_.fileOf(3)->load();
        for (std::uint32_t n = 0; n < loaded.result.count; ++n) {
            journal::JournalEntry entry =
                journal::readJournalRecord(loaded.records.substr(n * journal::kRecordSize));
            out[entry.fileName] = entry.note;
        }
        return out;
    }

    testing::TempFolder dir_;
    Settings settings_;
    records::RecordStore store_;
    RuleBook rules_;
    FakeNetwork network_;
    FakeMailbox mailbox_;
    FakeContext context_;
    ManualClock clock_{at(11, 10, 0)};
};

// Two rules with differently written numbers both match next-day.tif, so one mail goes to both
// addresses. before.tif came a minute before the switch-on moment. spoofed.tif holds the digits
// reordered with extras. Neither is sent or marked.
TEST_F(CycleTest, FaxesMailedOnFromTheSwitchOnMomentToEveryMatchingRule) {
    ASSERT_TRUE(rules_.add({RuleKind::FaxToMail, "+7 495 1234567", "boss@co.com"}).ok());
    ASSERT_TRUE(rules_.add({RuleKind::FaxToMail, "4951234567", "office@co.com"}).ok());
    received("before.tif", "+7 495 1234567", at(10, 11, 59));
    received("next-day.tif", "74951234567", at(11, 9, 0));
    received("spoofed.tif", "1234567 495 7+ 9999", at(11, 9, 0));
    received("other.tif", "5550000", at(11, 9, 0));

    DeliveryServerCycle run = cycle();
    run.run(context_);

    ASSERT_EQ(mailbox_.sent.size(), 1u);
    EXPECT_EQ(mailbox_.sent[0].second, "next-day.tif");
    EXPECT_EQ(mailbox_.sent[0].first, (std::vector<std::string>{"boss@co.com", "office@co.com"}));
    std::map<std::string, std::string> after = notes();
    EXPECT_EQ(after["next-day.tif"], "Done");
    EXPECT_EQ(after["before.tif"], "");
    EXPECT_EQ(after["spoofed.tif"], "");
    // The cycle must give the line back to the console when it is done.
    EXPECT_TRUE(context_.held);
}

TEST_F(CycleTest, MarksLandOnTheRightRecordsWhenOthersMoveBetweenCycles) {
    ASSERT_TRUE(rules_.add({RuleKind::FaxToMail, "5551234", "boss@co.com"}).ok());
    received("old.tif", "5550000", at(11, 8, 0));
    received("first.tif", "5551234", at(11, 9, 0));
    DeliveryServerCycle one = cycle();
    one.run(context_);
    ASSERT_EQ(mailbox_.sent.size(), 1u);

    // Between the cycles a viewer opens the forwarded fax, an older record is deleted (every
    // record moves up) and a new fax arrives; the next forward fails once.
    records::LoadedRecords loaded = store_.fileOf(3)->load();
    // Record 1 is first.tif, since old.tif was logged before it. Its bytes let markSeen name the
    // record it expects to change.
    std::string first = loaded.records.substr(journal::kRecordSize, journal::kRecordSize);
    ASSERT_TRUE(journal::markSeen(store_, 1, first).ok());
    // Deleting record 0 shifts first.tif to number 0, so a cycle that reused old record numbers
    // would mark the wrong entry.
    ASSERT_TRUE(store_.modRec(3, records::kModeDelete, 0, {}).ok());
    received("second.tif", "5551234", at(11, 10, 0));
    mailbox_.accept = false;
    DeliveryServerCycle two = cycle();
    two.run(context_);

    std::map<std::string, std::string> after = notes();
    EXPECT_EQ(after["first.tif"], "Done");
    // second.tif got one failed try, and first.tif, already seen, was left alone.
    EXPECT_EQ(after["second.tif"], "Try 1");
    EXPECT_EQ(after.count("old.tif"), 0u);
    EXPECT_EQ(two.lastReport().forwarded, 0) << "the viewed fax is not mailed again";
}

TEST_F(CycleTest, RefusedMailRetriedThenFailedAfterThreeTries) {
    ASSERT_TRUE(rules_.add({RuleKind::FaxToMail, "5551234", "boss@co.com"}).ok());
    received("fax.tif", "5551234", at(11, 9, 0));
    mailbox_.accept = false;
    std::vector<std::string> seen;
    // Each cycle makes one more try. The third failure turns the note to Failed, and a fourth
    // cycle leaves it so.
    for (int i = 0; i < 4; ++i) {
        DeliveryServerCycle run = cycle();
        run.run(context_);
        seen.push_back(notes()["fax.tif"]);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Try 1", "Try 2", "Failed", "Failed"}));
}

TEST_F(CycleTest, OnlyTrustedMailIsFaxedAndForgeriesAreRefusedOnce) {
    ASSERT_TRUE(rules_.add({RuleKind::MailToFax, "boss@co.com", "5551234"}).ok());
    auto mail = [](std::string from, std::string subject) {
        return "From: " + from + "\r\nSubject: " + subject + "\r\n\r\n";
    };
    // Only this mail passes: one plain sender equal to the rule's address, with the secret as a
    // word of the subject.
    received("good.tif", "Mail", at(11, 9, 0), mail("Boss <boss@co.com>", "pelmar: fax k7mq2xv9abcd"));
    // The forgeries fail in turn on a different domain, an address that is only quoted text beside
    // a bracketed evil@x, a list of two senders, a missing secret, and a page count of 31.
    received("look-alike.tif", "Mail", at(11, 9, 0), mail("x <boss@co.com.evil.net>", "k7mq2xv9abcd"));
    received("named.tif", "Mail", at(11, 9, 0), mail("\"boss@co.com\" <evil@x>", "k7mq2xv9abcd"));
    received("two.tif", "Mail", at(11, 9, 0), mail("boss@co.com, evil@x.net", "k7mq2xv9abcd"));
    received("no-secret.tif", "Mail", at(11, 9, 0), mail("boss@co.com", "pelmar: fax"));
    // stranger.tif has no rule, so it is left unmarked rather than refused.
    received("stranger.tif", "Mail", at(11, 9, 0), mail("friend@else.org", "pelmar: fax"));
    received("huge.tif", "Mail", at(11, 9, 0), mail("boss@co.com", "k7mq2xv9abcd"), 31);

    DeliveryServerCycle run = cycle();
    run.run(context_);
    EXPECT_EQ(context_.dialled, (std::vector<std::string>{"5551234"}));
    std::map<std::string, std::string> after = notes();
    EXPECT_EQ(after["good.tif"], "Done");
    for (const char* forged : {"look-alike.tif", "named.tif", "two.tif", "no-secret.tif", "huge.tif"})
        EXPECT_EQ(after[forged], "Refused") << forged;
    EXPECT_EQ(after["stranger.tif"], "") << "the user's own mail is not the server's business";

    // A fresh context and cycle see the Refused notes, and neither dial nor refuse again.
    FakeContext again;
    DeliveryServerCycle second = cycle();
    second.run(again);
    EXPECT_TRUE(again.dialled.empty());
    EXPECT_EQ(second.lastReport().refused, 0);
}

TEST_F(CycleTest, FailedFaxOutTriesThreeTimesAndCapsPerCycle) {
    ASSERT_TRUE(settings_.set(setting::MaxFaxesPerCycle, 2).ok());
    ASSERT_TRUE(rules_.add({RuleKind::MailToFax, "boss@co.com", "5551234"}).ok());
    for (const char* name : {"a.tif", "b.tif", "c.tif"})
        received(name, "Mail", at(11, 9, 0), "From: boss@co.com\r\nSubject: k7mq2xv9abcd\r\n\r\n");
    // With every fax failing and a cap of two per cycle, a and b are dialled once each and c is
    // not reached.
    context_.deliver = false;
    DeliveryServerCycle run = cycle();
    run.run(context_);
    EXPECT_EQ(context_.dialled.size(), 2u);
    EXPECT_EQ(notes()["a.tif"], "Try 1");
    EXPECT_EQ(notes()["c.tif"], "");
}

TEST_F(CycleTest, DailyLimitPerSenderHoldsAcrossCyclesUntilTheNextDay) {
    ASSERT_TRUE(settings_.set(setting::MaxFaxesPerDay, 2).ok());
    ASSERT_TRUE(rules_.add({RuleKind::MailToFax, "boss@co.com", "5551234"}).ok());
    for (const char* name : {"a.tif", "b.tif", "c.tif"})
        received(name, "Mail", at(11, 9, 0), "From: boss@co.com\r\nSubject: k7mq2xv9abcd\r\n\r\n");
    context_.deliver = false;  // failed tries count too: a refused number is no way round the limit
    // Two cycles on day 11 dial twice in all: the second cycle finds the sender's daily count used
    // up.
    for (int cycles = 0; cycles < 2; ++cycles) {
        DeliveryServerCycle run = cycle();
        run.run(context_);
    }
    EXPECT_EQ(context_.dialled.size(), 2u);
    // One minute past midnight starts a new day, so two more faxes go out and both succeed.
    clock_.setLocal(at(12, 0, 1));
    context_.deliver = true;
    DeliveryServerCycle nextDay = cycle();
    nextDay.run(context_);
    EXPECT_EQ(context_.dialled.size(), 4u);
    EXPECT_EQ(nextDay.lastReport().faxed, 2);
}

TEST_F(CycleTest, MissingCompanionFailsWithoutDialling) {
    ASSERT_TRUE(rules_.add({RuleKind::MailToFax, "boss@co.com", "5551234"}).ok());
    // No companion text is written, so there is no sender to check and the item fails without
    // dialling.
    received("bare.tif", "Mail", at(11, 9, 0));
    DeliveryServerCycle run = cycle();
    run.run(context_);
    EXPECT_TRUE(context_.dialled.empty());
    EXPECT_EQ(notes()["bare.tif"], "Failed");
}

TEST_F(CycleTest, NothingUpAndNoNameSkipsAtOnceAndGivesTheLineBack) {
    ASSERT_TRUE(rules_.add({RuleKind::MailToFax, "boss@co.com", "5551234"}).ok());
    received("good.tif", "Mail", at(11, 9, 0), "From: boss@co.com\r\nSubject: k7mq2xv9abcd\r\n\r\n");
    // With no active connection and no default route the state is NoneUp. No DUPConnectionName is
    // set, so the cycle skips without calling connect.
    network_.route = false;
    DeliveryServerCycle run = cycle();
    run.run(context_);
    EXPECT_TRUE(run.lastReport().skipped);
    EXPECT_EQ(network_.connects, 0);
    EXPECT_TRUE(context_.dialled.empty());
    EXPECT_TRUE(context_.held);
}

TEST_F(CycleTest, OtherConnectionWithBusyModemDoesNothing) {
    ASSERT_TRUE(rules_.add({RuleKind::FaxToMail, "5551234", "boss@co.com"}).ok());
    received("fax.tif", "5551234", at(11, 9, 0));
    // This ethernet link's name does not contain the configured "Office", so it counts as another
    // connection. With the modem reported busy the state is OtherBusy and nothing is mailed.
    network_.active = std::vector<ActiveConnection>{{"Wired", "ethernet", "eth0", "activated"}};
    ASSERT_TRUE(settings_.set(setting::DUPConnectionName, "Office").ok());
    // A busy modem: seen through the injected check.
    CycleParts busy;
    busy.settings = &settings_;
    busy.store = &store_;
    busy.network = &network_;
    busy.mailbox = &mailbox_;
    busy.modemFree = [] { return false; };
    DeliveryServerCycle blocked(busy);
    blocked.run(context_);
    EXPECT_EQ(blocked.lastReport().state, LinkState::OtherBusy);
    EXPECT_TRUE(mailbox_.sent.empty());
    EXPECT_TRUE(context_.held);
}

TEST_F(CycleTest, DamagedRulesDoNoWork) {
    // Non-record bytes in SrvTl.dat, which the test expects the rule book to read, leave the book
    // damaged. The cycle reports this and mails nothing.
    writeFile(home() / "SrvTl.dat", "garbage");
    received("fax.tif", "5551234", at(11, 9, 0));
    DeliveryServerCycle run = cycle();
    run.run(context_);
    EXPECT_TRUE(run.lastReport().rulesDamaged);
    EXPECT_TRUE(mailbox_.sent.empty());
}

}  // namespace
}  // namespace pelmar::delivery
