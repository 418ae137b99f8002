// The remote menu's replies on a real journal: what the owner hears for each code, what is
// played and deleted, and the switches that need the owner's consent.
#include "pelmar/engine/remote_menu.h"

#include <gtest/gtest.h>

#include "pelmar/records/journal_writer.h"
#include "pelmar/records/record_kind.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::engine {
namespace {

namespace fs = std::filesystem;
namespace journal = records::journal;
using Pieces = std::vector<std::string>;

// Each test gets its own temporary folder; members are built in declaration order, so folder_
// exists before inBox_, store_ and ops_ are made from it, and ops_ judges messages against a fixed
// time of 18:00 on the journal's day.
class RemoteMenu : public ::testing::Test {
  protected:
    // Every test starts from two voice files and one fax journaled at 19, 20 and 21 o'clock, so
    // message 1 is m1.wav, message 2 is m2.wav, and fax.pmx, though journaled through the same
    // voice event, is the one fax.
    void SetUp() override {
        fs::create_directories(inBox_);
        // The journal database must exist before add appends its first event.
        store_.createDB(static_cast<int>(records::RecordKind::Journal));
        add("m1.wav", 19);
        add("fax.pmx", 20);
        add("m2.wav", 21);
    }
    // ASSERT inside this void helper returns only from the helper, so a failed append surfaces as
    // a wrong count in the calling test.
    void add(const std::string& name, int hour) {
        testing::writeFile(inBox_ / name, "sound");
        auto event = journal::voiceRecordedEvent((inBox_ / name).string(), {2026, 12, 14, hour, 0, 0});
        ASSERT_TRUE(journal::appendJournalEvent(store_, event, {}).ok());
    }
    // With default rules the replies are English and power-off is refused.
    MenuReply respond(MenuCommand command, MenuRules rules = {}) {
        return respondToMenu(command, ops_, rules);
    }

    testing::TempFolder folder_;
    fs::path inBox_ = folder_ / "InBox";
    records::RecordStore store_{folder_.path()};
    MessageOps ops_{store_, inBox_, LocalDateTime{2026, 12, 14, 18, 0, 0}};
};

TEST_F(RemoteMenu, CountsPlaysAndDeletes) {
    EXPECT_EQ(respond({MenuCode::countBoth}).phrase,
              (Pieces{"you_have.wav", "2.wav", "messages.wav", "and.wav", "1.wav", "fax.wav"}));
    // Russian takes the messages_2 form for a count of 2.
    EXPECT_EQ(respond({MenuCode::countMessages}, {.russian = true}).phrase,
              (Pieces{"you_have.wav", "2.wav", "messages_2.wav"}));
    EXPECT_EQ(respond({MenuCode::countFaxes}).phrase, (Pieces{"you_have.wav", "1.wav", "fax.wav"}));
    EXPECT_EQ(respond({MenuCode::playAll}).play, (std::vector<fs::path>{inBox_ / "m1.wav", inBox_ / "m2.wav"}));
    // Messages are numbered from 1 in journal order; 3 is past the count of two and is answered
    // with "no".
    EXPECT_EQ(respond({MenuCode::playOne, 2}).play, (std::vector<fs::path>{inBox_ / "m2.wav"}));
    EXPECT_EQ(respond({MenuCode::playOne, 3}).phrase, Pieces{"no.wav"});

    // "106" 0 "#" and a number past the count delete nothing and say "no".
    for (int n : {0, 3}) {
        // Neither refusal may delete a file, checked just below.
        const MenuReply refused = respond({MenuCode::deleteOne, n});
        EXPECT_EQ(refused.phrase, Pieces{"no.wav"}) << n;
    }
    EXPECT_TRUE(fs::exists(inBox_ / "m1.wav"));
    EXPECT_TRUE(fs::exists(inBox_ / "m2.wav"));

    // Deleting 2 removes m2.wav alone, and the next count drops to 1 with the singular noun.
    EXPECT_EQ(respond({MenuCode::deleteOne, 2}).phrase,
              (Pieces{"message.wav", "2.wav", "deleted.wav"}));
    EXPECT_FALSE(fs::exists(inBox_ / "m2.wav"));
    EXPECT_TRUE(fs::exists(inBox_ / "m1.wav"));
    EXPECT_EQ(respond({MenuCode::countMessages}).phrase,
              (Pieces{"you_have.wav", "1.wav", "message.wav"}));

    // A message that arrives during the call counts at the next code.
    add("m3.wav", 22);
    // Each command reads the journal again, so m3.wav added mid-call raises the count to 2.
    EXPECT_EQ(respond({MenuCode::countMessages}).phrase,
              (Pieces{"you_have.wav", "2.wav", "messages.wav"}));
}

TEST_F(RemoteMenu, SwitchesAndAnUnreadableJournal) {
    // serverOff needs no consent, while powerOff beeps and does nothing unless the rules allow it.
    EXPECT_TRUE(respond({MenuCode::serverOff}).serverOff);
    const MenuReply refused = respond({MenuCode::powerOff});
    EXPECT_FALSE(refused.powerOff);
    EXPECT_TRUE(refused.shortBeep);
    EXPECT_TRUE(respond({MenuCode::powerOff}, {.powerOffAllowed = true}).powerOff);

    // Junk in the journal's data file makes counts and deletes answer "no" and leaves files
    // untouched.
    testing::writeFile(records::dataFilePath(folder_.path(), records::RecordKind::Journal, 0), "JUNK");
    EXPECT_EQ(respond({MenuCode::countBoth}).phrase, Pieces{"no.wav"});
    EXPECT_EQ(respond({MenuCode::deleteOne, 1}).phrase, Pieces{"no.wav"});
    EXPECT_TRUE(fs::exists(inBox_ / "m1.wav"));
}

}  // namespace
}  // namespace pelmar::engine
