// Which files the console may take as a document: by extension, and only regular files that
// can be read (a folder, a device or a broken link is refused before the current one goes).
#include "pelmar/console/document_type.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "pelmar/testing/temp_folder.h"

namespace pelmar::console {
namespace {

namespace fs = std::filesystem;

TEST(DocumentTypeTest, ExtensionsInAnyCase) {
    const struct {
        const char* name;
        DocumentType type;
    } cases[] = {{"a.pmx", DocumentType::Pmx},      {"A.TIF", DocumentType::Tiff},
                 {"a.Tiff", DocumentType::Tiff},    {"a.bmp", DocumentType::Bitmap},
                 {"a.doc", DocumentType::Office},   {"a.XLC", DocumentType::Office},
                 {"a.txt", DocumentType::Office},   {"a.pdf", DocumentType::Unknown},
                 {"tif", DocumentType::Unknown},    {"a.tif.exe", DocumentType::Unknown},
                 {"/x/.pmx", DocumentType::Unknown}};
    for (const auto& c : cases)
        EXPECT_EQ(documentTypeOf(c.name), c.type) << c.name;
}

TEST(DocumentTypeTest, OnlyReadableRegularFilesAreDocuments) {
    testing::TempFolder temp;
    testing::writeFile(temp / "letter.tif", "II*\\0");
    fs::create_directory(temp / "folder.tif");
    fs::create_symlink(temp / "nowhere.tif", temp / "broken.tif");
    fs::create_symlink(temp / "loop.tif", temp / "loop.tif");  // cannot be opened, even by root
    ASSERT_EQ(::mkfifo((temp / "pipe.tif").c_str(), 0600), 0);
    const struct {
        fs::path path;
        DocumentFileProblem problem;
    } cases[] = {
        {temp / "letter.tif", DocumentFileProblem::None},
        {temp / "missing.tif", DocumentFileProblem::Missing},
        {temp / "letter.tif" / "x.tif", DocumentFileProblem::Missing},
        {temp / "broken.tif", DocumentFileProblem::Missing},
        {temp / "folder.tif", DocumentFileProblem::NotAFile},
        {temp / "pipe.tif", DocumentFileProblem::NotAFile},
        {"/dev/null", DocumentFileProblem::NotAFile},
        {temp / "loop.tif", DocumentFileProblem::Unreadable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(documentFileProblem(c.path), c.problem) << c.path;
}

}  // namespace
}  // namespace pelmar::console
