// Putting the shipped spoken sounds into "Tonel" and swapping them on a language change, with
// the owner's own recordings never overwritten.
#include "pelmar/platform/spoken_sounds.h"

#include <gtest/gtest.h>

#include "pelmar/testing/temp_folder.h"

namespace pelmar {
namespace {

using testing::readFile;
using testing::writeFile;

TEST(SpokenSounds, LanguageChangeSwapsOnlyUntouchedFiles) {
    testing::TempFolder folder;
    const auto shipped = folder / "share";
    const auto tonel = folder / "install" / "Tonel";
    std::filesystem::create_directories(shipped / "en");
    std::filesystem::create_directories(shipped / "ru");
    writeFile(shipped / "en" / "Msg1E.wav", "english greeting");
    writeFile(shipped / "en" / "you_have.wav", "you have");
    writeFile(shipped / "en" / "and.wav", "and");
    writeFile(shipped / "ru" / "Msg1.wav", "russian greeting");
    writeFile(shipped / "ru" / "you_have.wav", "u vas");
    writeFile(shipped / "ru" / "and.wav", "i");
    writeFile(shipped / "ru" / "notes.txt", "not a sound");

    EXPECT_EQ(installSpokenSounds(folder / "install", shipped, true), 3);
    EXPECT_EQ(readFile(tonel / "you_have.wav"), "you have");
    EXPECT_EQ(installSpokenSounds(folder / "install", shipped, true), 0);  // nothing to do again

    // The owner records a greeting and a piece of their own, then switches to Russian.
    writeFile(tonel / "Msg1E.wav", "owner's greeting");
    writeFile(tonel / "and.wav", "owner's and");
    EXPECT_EQ(installSpokenSounds(folder / "install", shipped, false), 2);
    EXPECT_EQ(readFile(tonel / "you_have.wav"), "u vas");
    EXPECT_EQ(readFile(tonel / "Msg1.wav"), "russian greeting");
    EXPECT_EQ(readFile(tonel / "Msg1E.wav"), "owner's greeting");
    EXPECT_EQ(readFile(tonel / "and.wav"), "owner's and");
    EXPECT_FALSE(std::filesystem::exists(tonel / "notes.txt"));

    // And back: the Russian piece is the shipped one, so it goes; the owner's stay.
    EXPECT_EQ(installSpokenSounds(folder / "install", shipped, true), 1);
    EXPECT_EQ(readFile(tonel / "you_have.wav"), "you have");
    EXPECT_EQ(readFile(tonel / "and.wav"), "owner's and");
}

TEST(SpokenSounds, NothingShippedWritesNothing) {
    testing::TempFolder folder;
    EXPECT_EQ(installSpokenSounds(folder / "install", folder / "missing", true), 0);
}

}  // namespace
}  // namespace pelmar
