/*
 * Tests the attachment store in two layers. faxFileName decides, from an attachment's name and
 * bytes, whether it is kept and under which base name. AttachmentStore reserves a free name pair
 * in an inbox folder, writes the fax and its text companion, and releases a reservation whose
 * write failed. The cases expect names to lose any directory part and any leading dots and dashes,
 * and to get a normalised extension. Bytes that do not match the named document kind must be
 * rejected. A test-only write fault hook is set around one write and cleared afterwards.
 */
#include "pelmar/mail/attachment_store.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "pelmar/imaging/pmx_file.h"
#include "pelmar/testing/temp_folder.h"

namespace fs = std::filesystem;
using namespace pelmar::mail;
using pelmar::testing::TempFolder;

namespace {

std::string sampleTiff() {
    return pelmar::testing::readFile(fs::path(PELMAR_SOURCE_DIR) / "samples" / "letter.tif");
}

std::string smallPmx() {
    // One filled page of 1728 by 20, encoded as PMX, gives the name cases a small document that is
    // valid for the .pmx extension.
    std::vector<pelmar::imaging::PageImage> pages{pelmar::imaging::PageImage::filled(1728, 20)};
    return *pelmar::imaging::encodePmx(pages, 0, nullptr);
}

}  // namespace

TEST(AttachmentStore, KeepsOnlyFaxDocumentsUnderSafeNames) {
    std::string tiff = sampleTiff(), pmx = smallPmx();
    struct Case {
        std::string name;
        std::string bytes;
        std::optional<std::string> kept;
    };
    std::vector<Case> cases = {
        {"fax.tif", tiff, "fax.tif"},
        {"FAX.TIFF", tiff, "FAX.tif"},
        {"doc.pmx", pmx, "doc.pmx"},
        {"../Pelmar.tif", tiff, "Pelmar.tif"},
        {"/etc/x.tif", tiff, "x.tif"},
        {"a\\..\\b.tif", tiff, "b.tif"},
        {"-x.tif", tiff, "x.tif"},
        {"..tif", tiff, std::nullopt},  // nothing is left of the name but its extension
        {".hidden.tif", tiff, "hidden.tif"},
        {"", tiff, std::nullopt},
        {"notes.txt", "hello", std::nullopt},
        {"greeting.wav", "RIFF....WAVE", std::nullopt},
        {"fake.tif", "II*\0garbage", std::nullopt},
        {"fake.pmx", "PLMR", std::nullopt},
        {"pmx-as-tif.tif", pmx, std::nullopt},
    };
    // Several cases share the same bytes, so a failure prints the input name to show which case
    // broke.
    for (const Case& c : cases)
        EXPECT_EQ(faxFileName(c.name, c.bytes), c.kept) << c.name;
}

TEST(AttachmentStore, NeverReplacesAFileAndGivesEachFaxItsOwnCompanion) {
    TempFolder inbox;
    pelmar::testing::writeFile(inbox / "x.txt", "an earlier companion");
    pelmar::testing::writeFile(inbox / "dup.tif", "an earlier fax");
    AttachmentStore store(inbox.path());
    std::vector<std::string> names = {"x.pmx", "x.tif", "dup.tif", "x.1.pmx", "x.2.pmx"};
    std::vector<StoredFax> stored;
    for (const std::string& name : names) {
        std::optional<StoredFax> reserved = store.reserve(name, nullptr);
        ASSERT_TRUE(reserved) << name;
        ASSERT_TRUE(store.write(*reserved, "bytes of " + name, "text of " + name)) << name;
        stored.push_back(*reserved);
    }
    // x.txt already exists, so x.pmx cannot pair with x.txt; the store moves to the first numbered
    // pair whose two names are both free, here (2).
    EXPECT_EQ(stored[0].file.filename(), "x (2).pmx");  // x.txt was taken
    EXPECT_EQ(stored[0].companion.filename(), "x (2).txt");
    // x.tif would pair with the taken x.txt, and x (2).tif with the now taken x (2).txt, so (3) is
    // the first free pair.
    EXPECT_EQ(stored[1].file.filename(), "x (3).tif");
    EXPECT_EQ(stored[2].file.filename(), "dup (2).tif");
    // Only the last extension is swapped for the companion, so x.1.pmx pairs with x.1.txt rather
    // than clashing with x.txt.
    EXPECT_EQ(stored[3].companion.filename(), "x.1.txt");
    EXPECT_EQ(stored[4].companion.filename(), "x.2.txt");
    EXPECT_EQ(pelmar::testing::readFile(inbox / "x.txt"), "an earlier companion");
    EXPECT_EQ(pelmar::testing::readFile(inbox / "dup.tif"), "an earlier fax");
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(pelmar::testing::readFile(stored[i].file), "bytes of " + names[i]);
        EXPECT_EQ(pelmar::testing::readFile(stored[i].companion), "text of " + names[i]);
    }
    // Nothing else was left behind (no temporary files).
    int files = 0;
    for (const auto& entry : fs::directory_iterator(inbox.path()))
        files += entry.is_regular_file();
    // The two earlier files, plus one fax and one companion for each of the five names: 2 + 2 * 5
    // = 12.
    EXPECT_EQ(files, 2 + 2 * static_cast<int>(names.size()));
}

TEST(AttachmentStore, AFailedWriteLeavesNoFile) {
    TempFolder inbox;
    AttachmentStore store(inbox.path());
    // The hook decides per path by its extension, so the fax write and the companion write are
    // treated differently; after release the folder must be empty.
    setWriteFaultForTesting([](const fs::path& path) { return path.extension() != ".txt"; });
    std::optional<StoredFax> reserved = store.reserve("a.tif", nullptr);
    ASSERT_TRUE(reserved);
    EXPECT_FALSE(store.write(*reserved, "fax", "text"));
    store.release(*reserved);
    // An empty function clears the hook so it cannot reach later tests.
    setWriteFaultForTesting({});
    EXPECT_TRUE(fs::is_empty(inbox.path()));
}
