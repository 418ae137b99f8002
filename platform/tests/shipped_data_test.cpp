#include "pelmar/platform/shipped_data.h"

#include <gtest/gtest.h>

#include "pelmar/testing/temp_folder.h"

namespace pelmar {
namespace {

namespace fs = std::filesystem;

// The shipped files are found from the program's own place, wherever the tree was unpacked or
// installed; a program without share/pelmar two levels up (a test program in the build tree)
// falls back to the build tree's share folder.
TEST(ShippedDataFolder, FoundBesideTheProgramsFolderElseTheBuildTree) {
    testing::TempFolder root;
    fs::create_directories(root / "usr" / "bin");
    fs::create_directories(root / "usr" / "share" / "pelmar");
    EXPECT_EQ(shippedDataFolderBeside(root / "usr" / "bin" / "pmfax"),
              root / "usr" / "share" / "pelmar");

    fs::create_directories(root / "opt" / "bin");
    const fs::path fallback = shippedDataFolderBeside(root / "opt" / "bin" / "pmfax");
    EXPECT_NE(fallback, root / "opt" / "share" / "pelmar");
    EXPECT_EQ(fallback, shippedDataFolderBeside({}));
    EXPECT_TRUE(fs::is_directory(fallback / "sounds")) << fallback;
}

}  // namespace
}  // namespace pelmar
