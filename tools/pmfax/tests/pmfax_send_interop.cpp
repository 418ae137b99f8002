// pmfax send end to end: the program against the virtual line, its exit codes and the journal
// file it leaves in the installation folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "pelmar/imaging/page_header_line.h"
#include "pelmar/imaging/pmx_file.h"
#include "pelmar/testing/temp_folder.h"
#include "pelmar/vline/virtual_line.h"
#include "interop_support.h"

namespace {

using namespace std::chrono_literals;

int runPmfax(const std::vector<std::string>& args, const std::filesystem::path& log) {
    pelmar::vline::ChildProcess pmfax;
    std::vector<std::string> argv{PMFAX_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string error;
    if (!pmfax.start(argv, log.string(), &error))
        return -1;
    return pmfax.wait(120s).value_or(-2);
}

TEST(PmfaxSend, BusyThenSentWithTheirExitCodesAndTwoJournalRecords) {
    pelmar::testing::TempFolder folder;
    std::filesystem::path home = folder.path() / "home";
    ::setenv("PELMAR_HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder.path() / "config").c_str(), 1);
    auto log = folder.path() / "pmfax.log";
    ASSERT_EQ(runPmfax({"setup"}, log), 0);

    std::vector<pelmar::imaging::PageImage> pages{pelmar::imaging::PageImage::filled(1728, 120)};
    for (int y = 60; y < 100; ++y)
        for (int x = 200; x < 400; ++x)
            pages[0].setPixel(x, y, false);
    auto document = folder.path() / "Doc.pmx";
    ASSERT_TRUE(pelmar::imaging::savePmx(document, pages, 0));

    std::string port = (folder.path() / ("ttyPmfax" + std::to_string(::getpid()))).string();
    std::string results = (folder.path() / "results.txt").string();
    std::string error;
    auto line = pelmar::vline::VirtualLine::start(
        {"--modem", port + "=100", "--machine",
         "role=receive,number=200,file=" + (folder.path() / "in.tif").string() +
             ",result=" + results,
         "--calls", "1", "--timeout", "100"},
        folder.path().string(), &error);
    ASSERT_TRUE(line) << error;

    EXPECT_EQ(runPmfax({"send", "--device", port, "100", document.string()}, log), 3)
        << "see " << log;
    EXPECT_EQ(
        runPmfax({"send", "--device", port, "--fine", "--trace", "200", document.string()}, log), 0)
        << "see " << log;
    EXPECT_EQ(line->wait(30s), 0);
    // Two journal records of 476 bytes after the 8-byte header.
    EXPECT_EQ(std::filesystem::file_size(home / "Sesjrn.dat"), 8u + 2 * 476u);
    EXPECT_EQ(runPmfax({"send", "--speed", "100", "200", document.string()}, log), 2);
    ::unsetenv("PELMAR_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
}

// A user faxes a PDF in fine resolution: pmfax prepares it into "OutBox" and sends it; below
// the header line, the remote machine's pages are the prepared document's, pixel for pixel.
TEST(PmfaxSend, APdfIsPreparedKeptInOutBoxAndArrivesAsPrepared) {
    pelmar::testing::TempFolder folder;
    std::filesystem::path home = folder.path() / "home";
    ::setenv("PELMAR_HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder.path() / "config").c_str(), 1);
    auto log = folder.path() / "pmfax.log";
    ASSERT_EQ(runPmfax({"setup"}, log), 0);

    // A black square and a line of text on a short page (an A4 one would only take the line
    // longer to send), made a PDF by Ghostscript.
    const auto ps = folder.path() / "letter.ps";
    const auto pdf = folder.path() / "letter.pdf";
    pelmar::testing::writeFile(ps,
                               "%!PS\n<< /PageSize [595 250] >> setpagedevice\n"
                               "85 150 moveto 57 0 rlineto 0 57 rlineto -57 0 rlineto fill\n"
                               "/Helvetica findfont 14 scalefont setfont 85 100 moveto\n"
                               "(Pelmar sends a letter) show showpage\n");
    pelmar::vline::ChildProcess gs;
    std::string error;
    ASSERT_TRUE(gs.start({"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                          "-sDEVICE=pdfwrite", "-sOutputFile=" + pdf.string(), ps.string()},
                         (folder.path() / "gs.log").string(), &error))
        << error;
    ASSERT_EQ(gs.wait(60s).value_or(-2), 0);

    std::string port = (folder.path() / ("ttyPmfaxPdf" + std::to_string(::getpid()))).string();
    const auto received = folder.path() / "in.tif";
    auto line = pelmar::vline::VirtualLine::start(
        {"--modem", port + "=100", "--machine",
         "role=receive,number=300,file=" + received.string() +
             ",result=" + (folder.path() / "results.txt").string(),
         "--calls", "1", "--timeout", "100"},
        folder.path().string(), &error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(runPmfax({"send", "--device", port, "--fine", "300", pdf.string()}, log), 0) << "see " << log;
    EXPECT_EQ(line->wait(30s), 0);

    std::vector<std::filesystem::path> prepared;
    for (const auto& entry : std::filesystem::directory_iterator(home / "OutBox"))
        prepared.push_back(entry.path());
    ASSERT_EQ(prepared.size(), 1u);
    std::ifstream in(prepared[0], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto ours = pelmar::imaging::decodePmx(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(ours);
    // The remote's file is read with libtiff (it may be two-dimensionally coded).
    const std::vector<vline::testing::Page> theirs = vline::testing::readTiffPages(received);
    ASSERT_EQ(theirs.size(), ours->pages.size());
    for (size_t i = 0; i < ours->pages.size(); ++i) {
        const pelmar::imaging::PageImage& page = ours->pages[i];
        vline::testing::Page sent;
        sent.width = page.width;
        for (int y = 0; y < page.height; ++y) {
            std::vector<uint8_t> row(static_cast<size_t>(page.width));
            for (int x = 0; x < page.width; ++x)
                row[static_cast<size_t>(x)] = page.isWhite(x, y) ? 0 : 1;
            sent.rows.push_back(std::move(row));
        }
        // The header line's rows go on top of every page sent; below them, the page as ours.
        EXPECT_EQ(vline::testing::differingPixels(sent, theirs[i], pelmar::imaging::kHeaderRows,
                                                  pelmar::imaging::kHeaderRows),
                  0)
            << "page " << i + 1 << ": " << sent.width << "x" << sent.rows.size() << " sent, "
            << theirs[i].width << "x" << theirs[i].rows.size() << " received";
    }
    ::unsetenv("PELMAR_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
