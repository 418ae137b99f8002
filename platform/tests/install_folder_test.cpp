/*
 * Checks how the installation data folder is found: from PELMAR_HOME, then the registry, then
 * XDG_DATA_HOME. It also checks that the folder is prepared with its subfolders and settings file
 * and made owner-only, that COM ports map to device paths, and that stored paths are placed inside
 * the data folder.
 */
#include "pelmar/platform/install_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pelmar/platform/data_paths.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar {
namespace {

namespace fs = std::filesystem;
using pelmar::testing::readFile;
using pelmar::testing::TempFolder;

class InstallFolderTest : public ::testing::Test {
protected:
    // Saves both variables for TearDown. PELMAR_HOME is unset and XDG_DATA_HOME points into the
    // temporary folder, so the default lookup lands there.
    void SetUp() override {
        saved_ = getenv("PELMAR_HOME") ? std::optional<std::string>(getenv("PELMAR_HOME"))
                                       : std::nullopt;
        savedXdg_ = getenv("XDG_DATA_HOME") ? std::optional<std::string>(getenv("XDG_DATA_HOME"))
                                            : std::nullopt;
        unsetenv("PELMAR_HOME");
        setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    }
    void TearDown() override {
        if (saved_) setenv("PELMAR_HOME", saved_->c_str(), 1);
        if (savedXdg_)
            setenv("XDG_DATA_HOME", savedXdg_->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    TempFolder dir_;
    // Declared after dir_, so the temporary folder exists when the config folder path is built
    // from it.
    UserConfig config_{dir_ / "config"};
    std::optional<std::string> saved_, savedXdg_;
};

TEST_F(InstallFolderTest, EnvironmentThenRegistryThenDefault) {
    // With neither the variable nor a registry entry, the folder is "pelmar" under XDG_DATA_HOME.
    EXPECT_EQ(locateInstallFolder(config_), dir_ / "data" / "pelmar");
    ASSERT_TRUE(config_.ensureFolder().ok());
    // The stored value ends with "/", and the located folder must come back without the trailing
    // slash.
    ASSERT_TRUE(config_.registry()
                    .write(registry::kProductKey, registry::kDefaultValue,
                           (dir_ / "reg").string() + "/")
                    .ok());
    EXPECT_EQ(locateInstallFolder(config_), dir_ / "reg");
    setenv("PELMAR_HOME", (dir_ / "env").c_str(), 1);
    // The environment variable wins over the registry entry.
    EXPECT_EQ(locateInstallFolder(config_), dir_ / "env");
}

TEST_F(InstallFolderTest, FirstRunCreatesTheFolderAndSettingsFile) {
    fs::path home = dir_ / "new" / "pelmar";
    ASSERT_TRUE(prepareInstallFolder(home).ok());
    for (const char* sub : {"TFD", "InBox", "OutBox", "Tonel"})
        EXPECT_TRUE(fs::is_directory(home / sub)) << sub;
    // A new settings file holds six empty sections.
    EXPECT_EQ(readFile(home / "Pelmar.ini"),
              "[WINDOW]\n[VIEWER]\n[MODEM]\n[EMAIL]\n[COMMON]\n[SERVER]\n");
    struct stat info {};
    ASSERT_EQ(::stat(home.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A second run changes nothing.
    ASSERT_TRUE(ProfileFile(home / "Pelmar.ini").write("MODEM", "ComPort", "2").ok());
    ASSERT_TRUE(prepareInstallFolder(home).ok());
    EXPECT_EQ(ProfileFile(home / "Pelmar.ini").integer("MODEM", "ComPort", 1), 2);
}

TEST_F(InstallFolderTest, AnExistingFolderIsMadeOwnerOnly) {
    fs::path home = dir_ / "shared";
    fs::create_directories(home / "InBox");
    ::chmod(home.c_str(), 0777);
    ::chmod((home / "InBox").c_str(), 0755);
    ASSERT_TRUE(prepareInstallFolder(home).ok());
    for (const fs::path& folder : {home, home / "InBox"}) {
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
}

TEST_F(InstallFolderTest, AFolderThatCannotBeCreatedGivesAClearMessage) {
    pelmar::testing::writeFile(dir_ / "file", "x");
    // A file stands where a parent folder should be, so creation fails with ENOTDIR, and the
    // failure names the requested folder.
    Status status = prepareInstallFolder(dir_ / "file" / "pelmar");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.detail().kind, FailureKind::cannotCreateFolder);
    EXPECT_EQ(status.detail().path, (dir_ / "file" / "pelmar").string());
    EXPECT_EQ(status.detail().errorNumber, ENOTDIR);
}

TEST_F(InstallFolderTest, PortTable) {
    // Without registry entries, COM1 gives /dev/ttyS0 and COM10 gives /dev/ttyS9.
    EXPECT_EQ(portDevicePath(config_, 1), "/dev/ttyS0");
    EXPECT_EQ(portDevicePath(config_, 10), "/dev/ttyS9");
    ASSERT_TRUE(config_.ensureFolder().ok());
    ASSERT_TRUE(config_.registry().write("Ports", "COM3", "/dev/ttyACM0").ok());
    EXPECT_EQ(portDevicePath(config_, 3), "/dev/ttyACM0");
    struct stat info {};
    // Writing through the registry leaves registry.ini in the config folder with mode 0600.
    ASSERT_EQ(::stat((config_.folder() / "registry.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(DataPathsTest, StoredPathsMapIntoTheDataFolder) {
    fs::path data = "/home/u/.local/share/pelmar";
    // A stored path that starts with a backslash is taken relative to the data folder. An absolute
    // Unix path is kept as it is. Paths that climb out with "..", even with mixed separators, are
    // refused, and so is an empty path.
    EXPECT_EQ(resolveStoredPath(data, "\\Tonel\\Msg1.wav"), data / "Tonel" / "Msg1.wav");
    EXPECT_EQ(resolveStoredPath(data, "\\OutBox"), data / "OutBox");
    EXPECT_EQ(resolveStoredPath(data, "/srv/fax/a.pmx"), fs::path("/srv/fax/a.pmx"));
    EXPECT_FALSE(resolveStoredPath(data, "\\..\\etc\\passwd").has_value());
    EXPECT_FALSE(resolveStoredPath(data, "\\InBox/../../x").has_value());
    EXPECT_FALSE(resolveStoredPath(data, "").has_value());
}

}  // namespace
}  // namespace pelmar
