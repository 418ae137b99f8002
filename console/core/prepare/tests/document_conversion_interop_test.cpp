// PDF and PostScript through the real Ghostscript: page geometry at true scale, the page
// limit, and damaged, encrypted and endless input refused in time with nothing in "OutBox".
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "pelmar/console/prepare/converter_process.h"
#include "pelmar/console/prepare/document_preparation.h"
#include "pelmar/imaging/pmx_file.h"
#include "pelmar/platform/file_lock.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::console {
namespace {

namespace fs = std::filesystem;
using imaging::PageImage;

// A missing peer skips the test locally and fails it in CI, where every package is installed.
#define REQUIRE_PROGRAM(program, package)                               \
    do {                                                                \
        if (!findProgram(program)) {                                    \
            const char* ci = std::getenv("CI");                         \
            if (ci && std::string(ci) == "true")                        \
                FAIL() << program << " missing: install " << package;   \
            GTEST_SKIP() << program << " missing: install " << package; \
        }                                                               \
    } while (0)

// A4 with a 20 mm black square 30 mm from the left and 40 mm from the top, and a line of text
// whose baseline is 80 mm from the top.
const char* kSquarePostScript = R"(%!PS-Adobe-3.0
<< /PageSize [595.276 841.89] >> setpagedevice
/mm { 72 mul 25.4 div } def
0 setgray
30 mm 841.89 60 mm sub 20 mm 20 mm rectfill
/Helvetica findfont 12 scalefont setfont
30 mm 841.89 80 mm sub moveto (Pelmar fax test line) show
showpage
)";

// Builds an A4 PostScript job with one diagonal stroke per page, so the page count is exactly
// `pages`; the page-limit test uses 31 and 35 to go over the limit and 30 to sit on it.
std::string pagesPostScript(int pages) {
    std::string text = "%!PS-Adobe-3.0\n<< /PageSize [595.276 841.89] >> setpagedevice\n";
    for (int i = 0; i < pages; ++i)
        text += "100 100 moveto 200 200 lineto stroke showpage\n";
    return text;
}

// Each test gets a fresh temporary folder; conversions write into its "OutBox", so `outBoxEmpty`
// can check that a refused input left nothing behind.
class GhostscriptTest : public ::testing::Test {
  protected:
    // A skip or failure raised here ends the test before its body runs, so no test below runs
    // without a Ghostscript to call.
    void SetUp() override { REQUIRE_PROGRAM("gs", "ghostscript"); }

    // Sets only the input, the output box and a fixed moment; every other request setting keeps
    // its default, which some tests then override.
    PrepareRequest requestFor(const fs::path& input) {
        PrepareRequest request;
        request.input = input;
        request.outBox = temp_ / "OutBox";
        request.moment = LocalDateTime{2026, 12, 13, 10, 0, 0};
        return request;
    }
    // A PDF made from PostScript by Ghostscript itself, with extra settings.
    fs::path pdfOf(const std::string& name, const std::string& postScript,
                   std::vector<std::string> extra = {}) {
        // The PostScript is written next to the PDF inside the temporary folder, and Ghostscript
        // runs with that folder as its working directory.
        fs::path ps = temp_ / (name + ".ps");
        testing::writeFile(ps, postScript);
        fs::path pdf = temp_ / (name + ".pdf");
        // The dereference relies on `SetUp` having already found "gs".
        std::vector<std::string> argv = {findProgram("gs")->string(),
                                         "-q",
                                         "-dSAFER",
                                         "-dBATCH",
                                         "-dNOPAUSE",
                                         "-sDEVICE=pdfwrite",
                                         "-sOutputFile=" + pdf.string()};
        // Extra settings go before the input path so that Ghostscript applies them to that file.
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back(ps.string());
        // EXPECT rather than ASSERT: the path is returned even when Ghostscript failed, and the
        // later conversion of the missing PDF then fails the test with its own reason.
        ConverterRun run = runConverter(argv, {}, temp_.path(), std::chrono::seconds(30), {});
        EXPECT_EQ(run.exitStatus, 0) << run.errorTail;
        return pdf;
    }
    // Reads the whole file and collects every decoded page; the callback returns true to keep
    // reading, and an unreadable file gives no pages, so the size checks fail instead of crashing.
    std::vector<PageImage> pagesOf(const fs::path& pmx) {
        std::vector<PageImage> pages;
        std::optional<std::string> bytes = readWholeFile(pmx, nullptr);
        if (!bytes)
            return pages;
        imaging::readPmxPages(std::span<const uint8_t>(
                                  reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()),
                              0, [&](PageImage&& page) {
                                  pages.push_back(std::move(page));
                                  return true;
                              });
        return pages;
    }
    bool outBoxEmpty() {
        // The error code keeps `exists` from throwing; a missing "OutBox" counts as empty.
        std::error_code ignored;
        return !fs::exists(temp_ / "OutBox", ignored) || fs::is_empty(temp_ / "OutBox");
    }
    testing::TempFolder temp_;
};

// Inclusive bounding box of ink pixels: the first `add` sets all four sides, because left and top
// start huge and right and bottom start at -1. Tests add 1 to right and bottom to get edges.
struct InkBox {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    void add(int x, int y) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
};

// Fax fine resolution is 204 dots per inch across and 196 rows down: 30 mm is 30 × 204 / 25.4 ≈
// 240.9 dots from the left, and 40 mm is 40 × 196 / 25.4 ≈ 308.7 rows from the top.
TEST_F(GhostscriptTest, PostScriptAndPdfAtTrueScaleFromTheLeftEdge) {
    fs::path ps = temp_ / "square.ps";
    testing::writeFile(ps, kSquarePostScript);
    // The same checks run on the PostScript directly and on a PDF made from it, so both routes
    // must place ink identically.
    const fs::path inputs[] = {ps, pdfOf("square-pdf", kSquarePostScript)};
    for (const fs::path& input : inputs) {
        PrepareOutcome outcome = prepareDocument(requestFor(input));
        ASSERT_TRUE(outcome.ok()) << input << ": " << outcome.reason;
        ASSERT_TRUE(outcome.created);
        std::vector<PageImage> pages = pagesOf(outcome.document);
        ASSERT_EQ(pages.size(), 1u);
        const PageImage& page = pages[0];
        // A full-width fax line of 1728 dots; A4 height 297 × 196 / 25.4 ≈ 2291.9 rows, within 3.
        EXPECT_EQ(page.width, 1728);
        EXPECT_NEAR(page.height, 297 * 196 / 25.4, 3);  // fine: 196 rows per inch

        // The square: everything above the text's top; the text: the rest.
        const int textTop = static_cast<int>(std::lround(70 * 196 / 25.4));
        InkBox square, text;
        // Every non-white pixel goes to exactly one box by its row.
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x)
                if (!page.isWhite(x, y))
                    (y < textTop ? square : text).add(x, y);
        EXPECT_NEAR(square.left, 30 * 204 / 25.4, 2) << input;
        // The right edge at 50 mm ≈ 401.6 dots and the bottom at 60 mm ≈ 463.0 rows.
        EXPECT_NEAR(square.right + 1, 50 * 204 / 25.4, 2) << input;
        EXPECT_NEAR(square.top, 40 * 196 / 25.4, 2) << input;
        EXPECT_NEAR(square.bottom + 1, 60 * 196 / 25.4, 2) << input;
        // No descenders in the line: its ink ends on the baseline and starts at the "P"'s stem
        // (left side bearing 0.079 em), cap height 0.718 em of 12 pt.
        const double baseline = 80 * 196 / 25.4;
        // Baseline 80 × 196 / 25.4 ≈ 617.3 rows.
        EXPECT_NEAR(text.bottom + 1, baseline, 3) << input;
        // Cap height 0.718 × 12 / 72 inch × 196 ≈ 23.5 rows, so the text top is expected near row
        // 593.9.
        EXPECT_NEAR(text.top, baseline - 0.718 * 12 / 72 * 196, 3) << input;
        // The bearing adds 0.079 × 34 ≈ 2.7 dots to 240.9, about 243.6.
        EXPECT_NEAR(text.left, 30 * 204 / 25.4 + 0.079 * 12 / 72 * 204, 3) << input;
        // Only an upper bound: the line must end within 12 em (12 × 34 = 408 dots) of its start.
        EXPECT_LT(text.right, 30 * 204 / 25.4 + 12.0 / 72 * 204 * 12) << input;
    }
}

// The PostScript reason must say it went over the limit, while the PDF reason must name the actual
// count of 35; exactly 30 pages must pass and decode to 30 pages.
TEST_F(GhostscriptTest, MoreThanThirtyPagesAreRefusedNamingTheCount) {
    fs::path ps = temp_ / "long.ps";
    testing::writeFile(ps, pagesPostScript(31));
    PrepareOutcome fromPostScript = prepareDocument(requestFor(ps));
    EXPECT_EQ(fromPostScript.message, PrepareMessage::ConversionFailed);
    EXPECT_NE(fromPostScript.reason.find("more than 30 pages"), std::string::npos)
        << fromPostScript.reason;

    PrepareOutcome fromPdf = prepareDocument(requestFor(pdfOf("long", pagesPostScript(35))));
    EXPECT_EQ(fromPdf.message, PrepareMessage::ConversionFailed);
    EXPECT_NE(fromPdf.reason.find("35 pages"), std::string::npos) << fromPdf.reason;

    fs::path thirty = temp_ / "thirty.ps";
    testing::writeFile(thirty, pagesPostScript(30));
    PrepareOutcome full = prepareDocument(requestFor(thirty));
    ASSERT_TRUE(full.ok()) << full.reason;
    EXPECT_EQ(full.pages, 30);
    EXPECT_EQ(pagesOf(full.document).size(), 30u);
}

// Three inputs: endless PostScript, a PDF whose catalog points at an object that is never defined,
// and a PDF encrypted with a user password.
TEST_F(GhostscriptTest, BadInputIsRefusedInTimeWithNothingInOutBox) {
    fs::path loop = temp_ / "loop.ps";
    testing::writeFile(loop, "%!PS\n{ 1 pop } loop\n");
    fs::path damaged = temp_ / "damaged.pdf";
    testing::writeFile(damaged, "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 9 0 R >>\n%%EOF\n");
    const fs::path encrypted =
        pdfOf("encrypted", kSquarePostScript, {"-sOwnerPassword=owner", "-sUserPassword=user"});
    for (const fs::path& input : {loop, damaged, encrypted}) {
        PrepareRequest request = requestFor(input);
        // Ghostscript gets 3 seconds; the 10-second check leaves slack for start-up while still
        // proving the endless loop was stopped.
        request.render.ghostscriptTimeLimit = std::chrono::seconds(3);
        const auto start = std::chrono::steady_clock::now();
        PrepareOutcome outcome = prepareDocument(request);
        EXPECT_EQ(outcome.message, PrepareMessage::ConversionFailed) << input;
        EXPECT_FALSE(outcome.reason.empty()) << input;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << input;
    }
    EXPECT_TRUE(outBoxEmpty());

    // Stop ends the converter at once.
    PrepareRequest request = requestFor(loop);
    // The first hook answers true once 300 ms have passed, asking the preparation to stop; it must
    // report Cancelled within 3 seconds and leave "OutBox" empty.
    const auto start = std::chrono::steady_clock::now();
    PrepareOutcome stopped =
        prepareDocument(request, PrepareHooks{[&] {
                                                  return std::chrono::steady_clock::now() - start >
                                                         std::chrono::milliseconds(300);
                                              },
                                              {}});
    EXPECT_EQ(stopped.message, PrepareMessage::Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_TRUE(outBoxEmpty());
}

TEST_F(GhostscriptTest, PagesBeyondTheSizeLimitsAreRefusedWithNothingInOutBox) {
    // A tiny file whose page is 100 inches square: far wider than any fax page.
    fs::path huge = temp_ / "huge.ps";
    // A 7200-point page is 100 inches square, far wider than the 1728-dot line, yet the file
    // itself is tiny.
    testing::writeFile(huge, "%!PS\n<< /PageSize [7200 7200] >> setpagedevice\n"
                             "0 0 moveto 7200 7200 lineto stroke showpage\n");
    PrepareOutcome wide = prepareDocument(requestFor(huge));
    EXPECT_EQ(wide.message, PrepareMessage::ConversionFailed);
    EXPECT_FALSE(wide.reason.empty());

    // Pages too dense to store: Ghostscript is stopped as soon as its output passes the limit.
    fs::path dense = temp_ / "dense.ps";
    // Each page paints a 1728 × 2292 one-bit image from a 216-byte row (216 × 8 = 1728), ten pages
    // in all.
    testing::writeFile(dense, "%!PS\n<< /PageSize [595 842] >> setpagedevice\n"
                              "/row 216 string def 0 1 215 { row exch 85 put } for\n"
                              "10 { gsave 595 842 scale 1728 2292 1 [1728 0 0 -2292 0 2292]\n"
                              "{ row } image grestore showpage } repeat\n");
    PrepareRequest request = requestFor(dense);
    // 1 << 20 = 1 048 576 bytes; the reason must name the limit as "more than 1 MB".
    request.render.maxRenderedBytes = 1 << 20;
    const auto start = std::chrono::steady_clock::now();
    PrepareOutcome stopped = prepareDocument(request);
    EXPECT_EQ(stopped.message, PrepareMessage::ConversionFailed);
    EXPECT_NE(stopped.reason.find("more than 1 MB"), std::string::npos) << stopped.reason;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(outBoxEmpty());
}

// Office and text files through the real LibreOffice (one private profile for the whole suite,
// reused as the programs reuse theirs): the words reach the PDF, in either text encoding, and
// the fax page starts at the document's margins.
class LibreOfficeTest : public GhostscriptTest {
  protected:
    // Returning after a skip or failure in the base avoids a second report for a missing program.
    void SetUp() override {
        GhostscriptTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        REQUIRE_PROGRAM("soffice", "libreoffice-writer-nogui");
        REQUIRE_PROGRAM("pdftotext", "poppler-utils");
    }
    // One LibreOffice profile lives for the whole suite and is deleted once after its last test.
    static void SetUpTestSuite() { profile_ = new testing::TempFolder; }
    static void TearDownTestSuite() {
        delete profile_;
        profile_ = nullptr;
    }
    // Every conversion in the suite points at the same "profile" subfolder of the shared folder.
    RenderOptions options() {
        RenderOptions options;
        options.officeProfile = profile_->path() / "profile";
        return options;
    }
    // Extracts the PDF's text as UTF-8; a missing text file yields an empty string, so the word
    // check then fails rather than throwing.
    std::string pdfText(const fs::path& pdf) {
        ConverterRun run = runConverter({findProgram("pdftotext")->string(), "-enc", "UTF-8",
                                         pdf.string(), (temp_ / "text.txt").string()},
                                        {}, temp_.path(), std::chrono::seconds(30), {});
        EXPECT_EQ(run.exitStatus, 0) << run.errorTail;
        return readWholeFile(temp_ / "text.txt", nullptr).value_or("");
    }
    static testing::TempFolder* profile_;
};

testing::TempFolder* LibreOfficeTest::profile_ = nullptr;

TEST_F(LibreOfficeTest, WordsReachThePdfAndThePageStartsAtTheMargins) {
    const std::string words = "Привет факс Pelmar";
    // The same words in the Windows-1251 encoding; the test expects conversion to turn them back
    // into `words`.
    std::string windows1251 = "\xCF\xF0\xE8\xE2\xE5\xF2 \xF4\xE0\xEA\xF1 Pelmar\n";
    // The RTF sets 1134-twip margins on all sides, 1134 / 1440 inch ≈ 20 mm, and its text is in
    // code page 1251 escapes.
    const struct {
        const char* name;
        std::string content;
    } files[] = {
        {"letter.rtf",
         "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0 Liberation Serif;}}"
         "\\margl1134\\margr1134\\margt1134\\margb1134"
         "\\f0\\fs24 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2 \\'f4\\'e0\\'ea\\'f1 "
         "Pelmar\\par}"},
        {"utf8.txt", words + "\n"},
        {"cp1251.txt", windows1251},
    };
    for (const auto& file : files) {
        testing::writeFile(temp_ / file.name, file.content);
        // Each file converts into its own folder, so one file's "document.pdf" cannot be mistaken
        // for another's.
        const fs::path folder = temp_ / (std::string(file.name) + ".d");
        fs::create_directory(folder);
        // The type comes from the file name alone.
        const DocumentType type = documentTypeOf(file.name);
        RenderOutcome converted =
            convertOfficeToPdf(temp_ / file.name, type, folder, options(), {});
        ASSERT_TRUE(converted.ok()) << file.name << ": " << converted.reason;
        std::string text = pdfText(folder / "document.pdf");
        EXPECT_NE(text.find(words), std::string::npos) << file.name << ": " << text;

        // The rest of the way is the PDF route, tested above.
        PrepareOutcome outcome = prepareDocument(requestFor(folder / "document.pdf"));
        ASSERT_TRUE(outcome.ok()) << file.name << ": " << outcome.reason;
        std::vector<PageImage> pages = pagesOf(outcome.document);
        ASSERT_EQ(pages.size(), 1u) << file.name;
        InkBox ink;
        for (int y = 0; y < pages[0].height; ++y)
            for (int x = 0; x < pages[0].width; ++x)
                if (!pages[0].isWhite(x, y))
                    ink.add(x, y);
        // A4 with 2 cm margins (LibreOffice's default for text, set in the RTF); the first line's
        // capitals start a little below the top margin.
        EXPECT_NEAR(ink.left, 20 * 204 / 25.4, 10) << file.name;
        // 20 mm is ≈ 160.6 dots across and ≈ 154.3 rows down; the 10-dot tolerance allows for the
        // capitals sitting a little below the margin.
        EXPECT_NEAR(ink.top, 20 * 196 / 25.4, 10) << file.name;
    }
}

}  // namespace
}  // namespace pelmar::console
