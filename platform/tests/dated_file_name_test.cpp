// New documents' names: the moment in the date form, unique in their folder, made exclusively.
#include "pelmar/platform/dated_file_name.h"

#include <gtest/gtest.h>

#include <fstream>

#include "pelmar/testing/temp_folder.h"

namespace pelmar {
namespace {

TEST(DatedFileName, DateFormTimeAndExclusiveCreation) {
    LocalDateTime moment{2026, 3, 9, 7, 5, 4};
    EXPECT_EQ(datedFileStem(moment, DateOrder::DayFirst), "09032026_070504");
    EXPECT_EQ(datedFileStem(moment, DateOrder::MonthFirst), "03092026_070504");

    pelmar::testing::TempFolder folder;
    std::filesystem::path inBox = folder.path() / "InBox";
    Status error = Status::success();
    auto first = reserveDatedFile(inBox, moment, DateOrder::DayFirst, false, &error);
    ASSERT_TRUE(first) << error.message();
    EXPECT_EQ(first->filename(), "09032026_070504.pmx");
    EXPECT_TRUE(std::filesystem::exists(*first));
    // The same second again (a second call, or the hour repeated when summer time ends).
    auto second = reserveDatedFile(inBox, moment, DateOrder::DayFirst, false, &error);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->filename(), "09032026_070504_2.pmx");
    auto tiff = reserveDatedFile(inBox, moment, DateOrder::DayFirst, true, &error);
    ASSERT_TRUE(tiff);
    EXPECT_EQ(tiff->filename(), "09032026_070504.tif");

    // A folder that cannot hold the file: refused with the reason, nothing made.
    std::filesystem::path blocked = folder.path() / "file";
    std::ofstream(blocked) << "x";
    EXPECT_FALSE(reserveDatedFile(blocked / "InBox", moment, DateOrder::DayFirst, false, &error));
    EXPECT_FALSE(error.ok());
}

}  // namespace
}  // namespace pelmar
