// Which files the console may take as a document: by extension, and only regular files that
// can be read (a folder, a device or a broken link is refused before the current one goes).
#include "pelmar/console/document_type.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "pelmar/testing/temp_folder.h"

namespace pelmar::console {
namespace {

namespace fs = std::filesystem;

// Only the last suffix counts and its case never matters. A name that is nothing but an extension
// has none, whether it is a bare "tif" or the dot name "/x/.pmx", so it gives Unknown.
TEST(DocumentTypeTest, ExtensionsInAnyCase) {
    const struct {
        const char* name;
        DocumentType type;
    } cases[] = {{"a.pmx", DocumentType::Pmx},      {"A.TIF", DocumentType::Tiff},
                 {"a.Tiff", DocumentType::Tiff},    {"a.bmp", DocumentType::Bitmap},
                 {"a.doc", DocumentType::Office},   {"a.XLC", DocumentType::Office},
                 {"a.txt", DocumentType::Text},     {"a.pdf", DocumentType::Pdf},
                 {"a.PS", DocumentType::PostScript}, {"a.docx", DocumentType::Office},
                 {"a.odt", DocumentType::Office},   {"a.xlsx", DocumentType::Office},
                 {"a.ods", DocumentType::Office},   {"a.eps", DocumentType::Unknown},
                 {"tif", DocumentType::Unknown},    {"a.tif.exe", DocumentType::Unknown},
                 {"/x/.pmx", DocumentType::Unknown}};
    // The name streamed after the check labels a failing expectation, so the case that broke is
    // reported.
    for (const auto& c : cases)
        EXPECT_EQ(documentTypeOf(c.name), c.type) << c.name;
}

// The first bytes must agree with the extension: a renamed file is refused, not handed to the
// wrong reader or converter.
TEST(DocumentTypeTest, ContentMustMatchTheExtension) {
    testing::TempFolder temp;
    const std::string ole2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // A content holding a NUL byte is built with an explicit length, because a plain literal would
    // end at the first NUL. The cases pair a matching and a mismatching content per extension,
    // accept non-ASCII UTF-8 text, and refuse an empty file and an unknown extension whatever its
    // content.
    const struct {
        const char* name;
        std::string content;
        DocumentType type;
    } cases[] = {
        {"a.pmx", "PLMR....", DocumentType::Pmx},
        {"b.pmx", "II*", DocumentType::Unknown},
        {"a.tif", std::string("MM\0*", 4), DocumentType::Tiff},
        {"b.tif", "%PDF-1.4", DocumentType::Unknown},
        {"a.bmp", "BM....", DocumentType::Bitmap},
        {"a.pdf", "%PDF-1.7\n", DocumentType::Pdf},
        {"b.pdf", "%!PS-Adobe", DocumentType::Unknown},
        {"a.ps", "%!PS-Adobe-3.0\n", DocumentType::PostScript},
        {"a.doc", ole2 + "rest", DocumentType::Office},
        {"b.doc", "{\\rtf1\\ansi", DocumentType::Office},
        {"c.doc", "just words", DocumentType::Unknown},
        {"a.docx", std::string("PK\x03\x04", 4), DocumentType::Office},
        {"a.txt", "Привет, world\n", DocumentType::Text},
        {"b.txt", std::string("MZ\0\0binary", 10), DocumentType::Unknown},
        {"empty.pdf", "", DocumentType::Unknown},
        {"a.exe", "%PDF-1.4", DocumentType::Unknown},
    };
    for (const auto& c : cases) {
        testing::writeFile(temp / c.name, c.content);
        // checkedDocumentTypeOf looks at the bytes on disk, so each case is written before it is
        // checked.
        EXPECT_EQ(checkedDocumentTypeOf(temp / c.name), c.type) << c.name;
    }
    // A file that does not exist gives Unknown, not a failure of its own.
    EXPECT_EQ(checkedDocumentTypeOf(temp / "missing.pdf"), DocumentType::Unknown);
}

// Each refused path gets a reason. A path leading nowhere is Missing, including one through a
// regular file and a dangling link. Something that exists but is not a regular file is NotAFile,
// and a link that cannot be resolved at all is Unreadable.
TEST(DocumentTypeTest, OnlyReadableRegularFilesAreDocuments) {
    testing::TempFolder temp;
    testing::writeFile(temp / "letter.tif", "II*\\0");
    fs::create_directory(temp / "folder.tif");
    // create_symlink takes the target first: broken.tif points at a name that is never created.
    fs::create_symlink(temp / "nowhere.tif", temp / "broken.tif");
    fs::create_symlink(temp / "loop.tif", temp / "loop.tif");  // cannot be opened, even by root
    // mkfifo returns 0 on success; the ASSERT ends the test if the pipe cannot be made, since its
    // NotAFile case would then test nothing.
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
