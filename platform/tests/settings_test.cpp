/*
 * Tests Settings, which joins three stores: an installation folder holding Pelmar.ini, a
 * UserConfig folder with an owner-only secrets file and a registry, and a table of typed keys
 * under setting::. get() returns each key's typed value, falling back to a default or applying a
 * clamp when the stored value is missing, out of range or not text. set() writes the value back
 * while keeping the rest of the file. Paths inside the folder are stored relative, dates follow
 * the DateFormat in effect when written, and secrets and the PIN are kept out of the shared file.
 * Older scrambled secrets and a clear PIN are moved on first read.
 */
#include "pelmar/platform/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "pelmar/platform/install_folder.h"
#include "pelmar/platform/legacy_scrambling.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar {
namespace {

namespace fs = std::filesystem;
using pelmar::testing::readFile;
using pelmar::testing::TempFolder;
using pelmar::testing::writeFile;

class SettingsTest : public ::testing::Test {
protected:
    // dir_ is declared before settings_, so it is built first and its path can be used here. The
    // folders are prepared in the body, after settings_ is already built.
    SettingsTest() : settings_(dir_ / "home", UserConfig(dir_ / "config")) {
        EXPECT_TRUE(prepareInstallFolder(dir_ / "home").ok());
        EXPECT_TRUE(settings_.config().ensureFolder().ok());
    }
    void writeSettings(const std::string& content) { writeFile(settingsPath(), content); }
    fs::path settingsPath() const { return dir_ / "home" / "Pelmar.ini"; }

    // Member order matters: settings_ needs dir_ to exist when it is built.
    TempFolder dir_;
    Settings settings_;
};

// A fresh folder with no Pelmar.ini gives every key's table default.
TEST_F(SettingsTest, DefaultsOfAnEmptyFile) {
    EXPECT_EQ(settings_.get(setting::WaitCalls), 1);
    EXPECT_EQ(settings_.get(setting::SoundVol), 12);
    EXPECT_EQ(settings_.get(setting::ModemResetCmd), "AT&F");
    EXPECT_EQ(settings_.get(setting::CountryCode), "USA (1)");
    EXPECT_EQ(settings_.get(setting::CIR), "EFG");
    EXPECT_EQ(settings_.get(setting::OutWavFormat), 17);
    EXPECT_EQ(settings_.get(setting::FaxSubject), "pelmar: fax");
    EXPECT_FALSE(settings_.get(setting::ARMOn));
    EXPECT_TRUE(settings_.get(setting::ToolBar));
    EXPECT_EQ(settings_.get(setting::TX), 200);
    // WinX has no default, so it reads as empty rather than as a number.
    EXPECT_FALSE(settings_.get(setting::WinX).has_value());
    // The default path is built from the installation folder.
    EXPECT_EQ(settings_.get(setting::OFPath), dir_ / "home" / "OutBox");
    EXPECT_EQ(settings_.get(setting::LogAttachPath), dir_ / "home");
    EXPECT_EQ(settings_.get(setting::Language), 0);
    EXPECT_EQ(settings_.get(setting::DateFormat), "dd.mm.yyyy");
    // The default MaxFaxSpeed is 0, and 0 has no modulation code.
    EXPECT_FALSE(settings_.maxModulationCode().has_value());
    // The country code is the digits of the default "USA (1)", so 1.
    EXPECT_EQ(settings_.countryCode(), "1");
}

// Stored values outside their range: the table's rule (clamp or default) per key.
TEST_F(SettingsTest, OutOfRangeValuesFollowEachKeysRule) {
    // Each value lies outside its key's range; whether it is clamped or replaced by the default is
    // that key's own rule.
    writeSettings(
        "[MODEM]\nWaitCalls=0\nSoundVol=99\nComPort=11\nTonePulse=7\nMaxFaxSpeed=300\n"
        "SecBeforeNext=-5\n"
        "[COMMON]\nNumDigits=1000000\nCIDRqDelay=555\nOutWavFormat=2\nLastSection=100\n");
    EXPECT_EQ(settings_.get(setting::WaitCalls), 1);       // clamped: 0 never answers
    EXPECT_EQ(settings_.get(setting::SoundVol), 31);       // clamped
    EXPECT_EQ(settings_.get(setting::ComPort), 1);         // default
    EXPECT_EQ(settings_.get(setting::TonePulse), 1);       // default
    EXPECT_EQ(settings_.get(setting::MaxFaxSpeed), 0);     // default: no modulation code 3
    EXPECT_EQ(settings_.get(setting::SecBeforeNext), 0);   // clamped
    EXPECT_EQ(settings_.get(setting::NumDigits), 15);      // clamped
    EXPECT_EQ(settings_.get(setting::CIDRqDelay), 550);    // steps of 10
    EXPECT_EQ(settings_.get(setting::OutWavFormat), 17);   // default
    EXPECT_EQ(settings_.get(setting::LastSection), 0);     // default
}

// Each speed maps to a modulation code: 14400 gives 145, the others give speed / 100, and 0 gives
// none. The loop writes each speed and reads the code back.
TEST_F(SettingsTest, ModulationCodeOfEachSpeed) {
    struct {
        int speed;
        std::optional<int> code;
    } cases[] = {{14400, 145}, {12000, 121}, {9600, 96}, {7200, 72},
                 {4800, 48},   {2400, 24},   {0, std::nullopt}};
    for (auto& c : cases) {
        ASSERT_TRUE(settings_.set(setting::MaxFaxSpeed, c.speed).ok());
        EXPECT_EQ(settings_.maxModulationCode(), c.code) << c.speed;
    }
    // 300 is not a listed speed, so set() refuses it.
    EXPECT_FALSE(settings_.set(setting::MaxFaxSpeed, 300).ok());
}

// Only the last parenthesised group counts, and it must hold digits: "Korea (South) (82)" gives
// 82, a last group of letters gives empty, and "x ((44))" gives 44.
TEST(CountryCodeTest, DigitsOfTheLastParenthesisedGroup) {
    EXPECT_EQ(countryCodeOf("Russia (7)"), "7");
    EXPECT_EQ(countryCodeOf("(7)"), "7");
    EXPECT_EQ(countryCodeOf("Korea (South) (82)"), "82");
    EXPECT_EQ(countryCodeOf("Russia 7"), "");
    EXPECT_EQ(countryCodeOf("Korea (South)"), "");
    EXPECT_EQ(countryCodeOf("x ((44))"), "44");
    EXPECT_EQ(countryCodeOf(")("), "");
}

TEST_F(SettingsTest, NamesAndValuesAreReadLikeTheProfileFunctions) {
    // Lower-case names and blanks around the key and value still match. SoundVol is present but
    // empty, and the quotes around Sender are dropped while the double space inside stays.
    writeSettings("[modem]\n waitcalls = 3 \nSoundVol=\n[COMMON]\nSender=\"Acme  Ltd\"\n");
    EXPECT_EQ(settings_.get(setting::WaitCalls), 3);
    EXPECT_EQ(settings_.get(setting::SoundVol), 0);  // present but empty reads 0
    EXPECT_EQ(settings_.get(setting::Sender), "Acme  Ltd");
}

TEST_F(SettingsTest, TextIsCutAtItsBufferButPathsNeverAre) {
    std::string longText(10000, 'a');
    std::string longPath = "/srv/" + std::string(300, 'p');
    writeSettings("[COMMON]\nSender=" + longText + "\nOFPath=" + longPath + "\n");
    // Sender is cut at its 79-character buffer, while the 305-character OFPath comes back whole.
    EXPECT_EQ(settings_.get(setting::Sender).size(), 79u);
    EXPECT_EQ(settings_.get(setting::OFPath), fs::path(longPath));
}

TEST_F(SettingsTest, WritesKeepTheRestOfTheFile) {
    // The comment and the empty WINDOW section must survive the writes below.
    writeSettings("; mine\n[WINDOW]\n[MODEM]\nComPort=2\n[COMMON]\n");
    ASSERT_TRUE(settings_.set(setting::WaitCalls, 4).ok());
    ASSERT_TRUE(settings_.set(setting::ARMOn, true).ok());
    ASSERT_TRUE(settings_.set(setting::FaxSubject, "Fax").ok());
    // New keys go to the end of their section; EMAIL did not exist, so it is appended at the end
    // of the file. A bool is written as True.
    EXPECT_EQ(readFile(settingsPath()),
              "; mine\n[WINDOW]\n[MODEM]\nComPort=2\nWaitCalls=4\nARMOn=True\n[COMMON]\n"
              "[EMAIL]\nFaxSubject=Fax\n");
    EXPECT_TRUE(settings_.get(setting::ARMOn));
}

TEST_F(SettingsTest, GreetingDefaultFollowsTheLanguage) {
    // With Language 0 the greeting is Msg1.wav; with Language 1 both greetings take the E form.
    EXPECT_EQ(settings_.get(setting::GetRspFile), dir_ / "home" / "Tonel" / "Msg1.wav");
    ASSERT_TRUE(settings_.set(setting::Language, 1).ok());
    EXPECT_EQ(settings_.get(setting::GetRspFile), dir_ / "home" / "Tonel" / "Msg1E.wav");
    EXPECT_EQ(settings_.get(setting::TonelRspFile), dir_ / "home" / "Tonel" / "Msg2E.wav");
}

TEST_F(SettingsTest, PathsInsideTheFolderAreStoredRelative) {
    ASSERT_TRUE(settings_.set(setting::SFPath, dir_ / "home" / "InBox" / "x").ok());
    // A path inside the folder is stored relative, in backslash form, and read back as the full
    // path again.
    EXPECT_EQ(settings_.file().value("COMMON", "SFPath"), "\\InBox\\x");
    EXPECT_EQ(settings_.get(setting::SFPath), dir_ / "home" / "InBox" / "x");
    // A path outside the folder is stored and read back as it is.
    ASSERT_TRUE(settings_.set(setting::SFPath, "/srv/fax").ok());
    EXPECT_EQ(settings_.get(setting::SFPath), fs::path("/srv/fax"));
    // The stored path climbs out of the folder with "..", so get() ignores it and returns the
    // default.
    writeSettings("[COMMON]\nSFPath=\\..\\..\\etc\n");  // leaves the folder: default instead
    EXPECT_EQ(settings_.get(setting::SFPath), dir_ / "home" / "OutBox");
}

TEST_F(SettingsTest, MomentsAreReadInTheFormTheyWereWrittenIn) {
    // The values are year, month, day, hour, minute and second.
    LocalDateTime moment{2026, 1, 31, 23, 5, 0};
    ASSERT_TRUE(settings_.set(setting::AnswerPeriodBegin, moment).ok());
    // Written under the default dd.mm.yyyy, the stored date is 31.01.2026.
    EXPECT_EQ(settings_.file().value("MODEM", "GetBDate"), "31.01.2026");
    // The user switches to month first: the stored value still reads right.
    ASSERT_TRUE(settings_.set(setting::DateFormat, "mm-dd-yyyy").ok());
    EXPECT_EQ(settings_.get(setting::AnswerPeriodBegin), moment);
    ASSERT_TRUE(settings_.set(setting::AnswerPeriodEnd, moment).ok());
    // Written after the switch, the date uses mm-dd-yyyy; both stored forms read back as the same
    // moment.
    EXPECT_EQ(settings_.file().value("MODEM", "GetEDate"), "01-31-2026");
    EXPECT_EQ(settings_.get(setting::AnswerPeriodEnd), moment);
    // clear() removes the value, so the key reads as empty again.
    ASSERT_TRUE(settings_.clear(setting::AnswerPeriodBegin).ok());
    EXPECT_FALSE(settings_.get(setting::AnswerPeriodBegin).has_value());
}

TEST_F(SettingsTest, SecretsRoundTripOutsideTheSharedFile) {
    std::string secret("pa\0ss\r\n=word\xff", 13);
    // The secret holds a zero byte, CR, LF, an equals sign and a high byte, and must still
    // round-trip.
    ASSERT_TRUE(settings_.set(setting::PW, secret).ok());
    EXPECT_EQ(settings_.get(setting::PW), secret);
    // The value lives only in the secrets file: EMAIL/PW is absent from Pelmar.ini, no part of it
    // appears there, and the secrets file is owner-only.
    EXPECT_FALSE(settings_.file().value("EMAIL", "PW").has_value());
    EXPECT_EQ(readFile(settingsPath()).find("word"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(settings_.config().secretsPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SettingsTest, OldScrambledSecretsMoveOnFirstRead) {
    // CN and PW are stored in Pelmar.ini in the older scrambled form, beside a plain User key.
    writeSettings("[COMMON]\nCN=" + scrambleCardNumber("12345678") + "\n[EMAIL]\nPW=" +
                  scramblePassword("hunter2") + "\nUser=me\n");
    // The first reads unscramble both values and remove them from Pelmar.ini; the next PW read
    // finds the value in the secrets file. User is left alone.
    EXPECT_EQ(settings_.get(setting::CN), "12345678");
    EXPECT_EQ(settings_.get(setting::PW), "hunter2");
    EXPECT_FALSE(settings_.file().value("COMMON", "CN").has_value());
    EXPECT_FALSE(settings_.file().value("EMAIL", "PW").has_value());
    EXPECT_EQ(settings_.get(setting::User), "me");
    EXPECT_EQ(settings_.get(setting::PW), "hunter2");  // now from the secrets file
}

TEST_F(SettingsTest, PinIsHashedAndAnOldClearPinMigrates) {
    // A PIN stored in clear in the registry still counts as set and matches. Once read, it is
    // removed from the registry.
    ASSERT_TRUE(settings_.config().registry().write("Software\\Pelmar", "AMPinCode", "1234").ok());
    EXPECT_TRUE(settings_.hasPin());
    EXPECT_TRUE(settings_.pinMatches("1234"));
    EXPECT_FALSE(settings_.pinMatches("1235"));
    EXPECT_FALSE(settings_.config().registry().value("Software\\Pelmar", "AMPinCode"));
    // Refused PINs include ones with non-digits, 3 digits and 9 digits; each refusal leaves the
    // old PIN in force.
    for (const char* refused : {"12a4", "*99#", "123", "123456789"}) {
        EXPECT_FALSE(settings_.setPin(refused).ok()) << refused;
        EXPECT_TRUE(settings_.pinMatches("1234")) << "the old PIN stays after " << refused;
    }
    // Eight digits are accepted, and setting an empty PIN removes it.
    ASSERT_TRUE(settings_.setPin("99887766").ok());
    EXPECT_TRUE(settings_.pinMatches("99887766"));
    ASSERT_TRUE(settings_.setPin("").ok());
    EXPECT_FALSE(settings_.hasPin());
}

TEST_F(SettingsTest, BadFilesGiveAMessageAndDefaults) {
    std::string binary;
    // Generated bytes that do not form text, so check() fails and each key reads its default.
    for (int i = 0; i < 2048; ++i) binary += static_cast<char>((i * 131) ^ (i >> 3));
    writeSettings(binary);
    EXPECT_FALSE(settings_.check().ok());
    EXPECT_EQ(settings_.get(setting::WaitCalls), 1);
    EXPECT_EQ(settings_.get(setting::ModemResetCmd), "AT&F");
    // A very long value is still text: check() passes and the value is cut to 79 characters.
    writeSettings("[MODEM]\nModemResetCmd=" + std::string(10000, 'Z') + "\n");
    EXPECT_TRUE(settings_.check().ok());
    EXPECT_EQ(settings_.get(setting::ModemResetCmd).size(), 79u);

    // A value that is not text falls back to its default instead of reaching the modem raw;
    // the rest of the file is still read.
    for (std::string bad : {std::string("AT\xFF\xFEZ"), std::string("AT\x1B[2JZ")}) {
        // The bad value alone falls back to its default; WaitCalls on the next line still reads 3.
        writeSettings("[MODEM]\nModemResetCmd=" + bad + "\nWaitCalls=3\n");
        EXPECT_EQ(settings_.get(setting::ModemResetCmd), "AT&F") << bad;
        EXPECT_EQ(settings_.get(setting::WaitCalls), 3);
    }
    // UTF-8 characters and a tab count as text and are kept as written.
    writeSettings("[MODEM]\nModemResetCmd=ATZ \xD0\x96\tX\n");  // UTF-8 text and a tab
    EXPECT_EQ(settings_.get(setting::ModemResetCmd), "ATZ \xD0\x96\tX");
}

}  // namespace
}  // namespace pelmar
