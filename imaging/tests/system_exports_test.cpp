// System helpers with stand-in programs on PATH: the sound player, starting programs by
// argument list, and switching off only when the setting allows it.
#include "pelmar/imaging/system_exports.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "pelmar/platform/settings.h"
#include "pelmar/platform/shipped_data.h"
#include "pelmar/platform/sound_player.h"
#include "pelmar/testing/scoped_env.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::imaging {
namespace {

using namespace std::chrono_literals;

using pelmar::testing::ScopedEnv;

// Each test gets its own temporary folder and four environment overrides that live as long as the
// fixture. temp_ is declared before the ScopedEnv members, so it is built first and its paths can
// be used in their initialisers, and the overrides are destroyed before the folder.
class SystemExportsTest : public ::testing::Test {
  protected:
    SystemExportsTest()
        : home_("PELMAR_HOME", (temp_ / "home").string()),
          path_("PATH", (temp_ / "bin").string() + ":/usr/bin:/bin"),
          device_("PELMAR_ALSA_DEVICE", "null"),
          share_("PELMAR_SHARE_DIR", (temp_ / "share").string()) {
        std::filesystem::create_directories(temp_ / "bin");
        std::filesystem::create_directories(temp_ / "home" / "Tonel");
        // Every default sound name is written into share/sounds as "RIFF shipped", so a test can
        // tell a copied shipped file from a user's own file by its contents.
        std::filesystem::create_directories(temp_ / "share" / "sounds");
        for (std::string_view name : defaultSoundNames())
            testing::writeFile(temp_ / "share" / "sounds" / std::string(name), "RIFF shipped");
    }
    // A stand-in program: writes its arguments, one a line, to <name>.log, then sleeps.
    void fakeProgram(const std::string& name, const std::string& sleep = "0") {
        // The script goes into bin so it is found through PATH, while its log sits one folder up,
        // outside PATH.
        const auto script = temp_ / "bin" / name;
        testing::writeFile(script,
                           "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> " +
                               (temp_ / (name + ".log")).string() + "\nsleep " + sleep + "\n");
        ::chmod(script.c_str(), 0755);
    }
    std::string logOf(const std::string& name) {
        std::error_code code;
        if (!std::filesystem::exists(temp_ / (name + ".log"), code))
            return {};
        return testing::readFile(temp_ / (name + ".log"));
    }
    testing::TempFolder temp_;
    ScopedEnv home_, path_, device_, share_;
};

TEST_F(SystemExportsTest, SoundsPlayOneAtATimeFromTheInstallationFolder) {
    // The 0.5 s sleep keeps the first sound playing while the second request arrives.
    fakeProgram("aplay", "0.5");
    // The user's own Question.wav is in place beforehand, so the last checks can show it is played
    // but not overwritten.
    testing::writeFile(temp_ / "home" / "Tonel" / "Question.wav", "RIFF user's own");
    EXPECT_EQ(PS(3, ""), 1);
    EXPECT_EQ(PS(0, ""), 0) << "a second request while one plays is dropped";
    // Blocks until the playing sound ends, so the next request is not dropped as busy.
    WaitForSound();
    EXPECT_EQ(PS(0, ""), 1) << "the shipped sound is copied in when missing";
    WaitForSound();
    // Names are backslash paths below the installation folder; a missing file and a ".." that
    // climbs out of it both give 0.
    EXPECT_EQ(PS(4, "\\Tonel\\Nothing.wav"), 0) << "no such file";
    EXPECT_EQ(PS(4, "\\..\\Tonel\\MenuPopup.wav"), 0) << "outside the installation folder";
    EXPECT_EQ(PS(9, ""), 0);
    EXPECT_TRUE(std::filesystem::exists(temp_ / "home" / "Tonel" / "Bell.wav"));
    const std::string log = logOf("aplay");
    // Only two players ran, each with -q -D and the device from PELMAR_ALSA_DEVICE, and each with
    // an absolute path under home/Tonel. The dropped request and the rejected ones therefore
    // started nothing.
    EXPECT_EQ(log, "-q\n-D\nnull\n" + (temp_ / "home" / "Tonel" / "Question.wav").string() +
                       "\n-q\n-D\nnull\n" + (temp_ / "home" / "Tonel" / "MenuPopup.wav").string() +
                       "\n");
    EXPECT_EQ(testing::readFile(temp_ / "home" / "Tonel" / "Question.wav"), "RIFF user's own");
    EXPECT_EQ(testing::readFile(temp_ / "home" / "Tonel" / "MenuPopup.wav"), "RIFF shipped");
}

TEST_F(SystemExportsTest, NoPlayerOrNoDeviceIsSilentAtOnce) {
    testing::writeFile(temp_ / "home" / "Tonel" / "Default.wav", "RIFF");
    // One timer covers both cases, so the check at the end shows neither of them waited on a
    // player.
    auto start = std::chrono::steady_clock::now();
    {
        // Only the stand-ins' folder on PATH: the machine may have a real aplay.
        ScopedEnv onlyStandIns("PATH", (temp_ / "bin").string());
        // At this point bin holds no aplay and PATH has nothing else, so PS finds no player.
        EXPECT_EQ(PS(1, ""), 0) << "no aplay on PATH";
    }
    {
        fakeProgram("aplay", "5");
        ScopedEnv noDevice("PELMAR_ALSA_DEVICE", "");
        SoundPlayer player("aplay", temp_ / "no-snd");
        EXPECT_FALSE(player.play(temp_ / "home" / "Tonel" / "Default.wav"));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(logOf("aplay"), "") << "nothing was started";
}

TEST_F(SystemExportsTest, LaunchedProgramsGetTheirArgumentsIntactAndAreReaped) {
    fakeProgram("tool");
    // The arguments go as a list, not a command line. With these two numbers the call comes back
    // only after the program has exited, because exitStatus is already set below.
    std::optional<LaunchedApp> app =
        LaunchApp({"tool", "two words", "a;b", "$HOME", "'q'"}, 5000, 0);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->exitStatus());
    EXPECT_EQ(*app->exitStatus(), 0);
    // Each argument arrives as a single, unexpanded word: "$HOME" stays literal, and neither the
    // quotes nor the semicolon are interpreted.
    EXPECT_EQ(logOf("tool"), "two words\na;b\n$HOME\n'q'\n");
    std::string error;
    // An unknown program gives an empty optional and a non-empty error text.
    EXPECT_FALSE(LaunchApp({"no-such-program-here"}, 100, 0, &error));
    EXPECT_FALSE(error.empty());
    // Still running when the handle goes: reaped later, never left a zombie.
    fakeProgram("slow", "0.2");
    pid_t pid = 0;
    {
        auto slow = LaunchApp({"slow"}, 0, 1);
        ASSERT_TRUE(slow);
        EXPECT_FALSE(slow->exitStatus());
        pid = slow->pid();
    }
    std::this_thread::sleep_for(600ms);
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid))) << "reaped";
}

TEST_F(SystemExportsTest, PowerOffOnlyWhenTheSettingAllowsIt) {
    fakeProgram("systemctl");
    // While the setting is unset, PCOFF returns 0 and its message names the setting.
    EXPECT_EQ(PCOFF(), 0);
    EXPECT_NE(LastPowerOffMessage().find("PowerOffAllowed"), std::string::npos);
    EXPECT_EQ(logOf("systemctl"), "") << "never run while not allowed";
    Settings settings = Settings::forCurrentUser();
    ASSERT_TRUE(settings.set(setting::PowerOffAllowed, 1).ok());
    // Once the setting is 1, systemctl is run with the single argument poweroff.
    EXPECT_EQ(PCOFF(), 1);
    EXPECT_EQ(logOf("systemctl"), "poweroff\n");
}

}  // namespace
}  // namespace pelmar::imaging
