/*
 * Renders an input file into fax-width page images handed one at a time to a sink.
 * renderDocumentPages makes the path absolute and dispatches on type: a bitmap is read directly as
 * one page, PDF and PostScript go through Ghostscript's G3 TIFF device, and office and text files
 * are first turned into PDF by LibreOffice. Conversions run in a private work folder removed
 * afterwards. Ghostscript's TIFF is counted before any page is passed on, then read back page by
 * page. Limits on time, output size, page count and archive expansion become ConversionFailed
 * outcomes with a reason in the chosen language.
 */
#include "pelmar/console/prepare/document_rendering.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "pelmar/console/prepare/converter_process.h"
#include "pelmar/console/prepare/fax_page_fit.h"
#include "pelmar/imaging/bmp_file.h"
#include "pelmar/imaging/tiff_reader.h"
#include "pelmar/platform/file_lock.h"

namespace pelmar::console {
namespace {

namespace fs = std::filesystem;

// Ghostscript's fax device at the fine fax resolution; pages are rendered at their own size
// (no width adjusting) and fitted to the fax width afterwards.
constexpr const char* kFaxResolution = "-r204x196";

// Picks the text for the user's language; both strings are literals, so the pointer returned is
// copied into a std::string.
std::string say(bool russian, const char* english, const char* russianText) {
    return russian ? russianText : english;
}

// A private folder for one conversion, removed with everything in it.
class WorkFolder {
  public:
    // mkdtemp replaces the X's and creates a folder only the owner can enter; on failure path_
    // stays empty, which callers check through path().
    WorkFolder() {
        std::error_code error;
        std::string pattern = (fs::temp_directory_path(error) / "pelmar-prepare-XXXXXX").string();
        if (error)
            pattern = "/tmp/pelmar-prepare-XXXXXX";
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    // remove_all does not follow symbolic links, so the link to the user's file is deleted but the
    // file itself is not.
    ~WorkFolder() {
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Ghostscript reads "%" in an output file name as a page number pattern.
std::string literalOutputName(const fs::path& path) {
    // Doubling each percent sign makes Ghostscript write the name as is, e.g. "/tmp/a%d/pages.tif"
    // becomes "/tmp/a%%d/pages.tif".
    std::string text;
    for (char c : path.string()) {
        text += c;
        if (c == '%')
            text += '%';
    }
    return text;
}

RenderOutcome failed(PrepareMessage message, std::string reason) {
    RenderOutcome outcome;
    outcome.message = message;
    outcome.reason = std::move(reason);
    return outcome;
}

// Maps a run that did not end cleanly to an outcome: a cancel gives Cancelled with no reason; a
// timeout names whole seconds, e.g. 90000 ms gives "Ghostscript: no result within 90 s"; a nonzero
// exit gives "Ghostscript: exit code 1" followed by the error tail in parentheses.
RenderOutcome converterFailure(const ConverterRun& run, const char* program,
                               std::chrono::milliseconds limit, bool russian) {
    switch (run.end) {
        case ConverterRun::End::Cancelled:
            return failed(PrepareMessage::Cancelled, "");
        case ConverterRun::End::TimedOut:
            return failed(PrepareMessage::ConversionFailed,
                          std::string(program) +
                              say(russian, ": no result within ", ": нет результата за ") +
                              std::to_string(limit.count() / 1000) + say(russian, " s", " с"));
        case ConverterRun::End::NotStarted:
            return failed(PrepareMessage::ConversionFailed,
                          std::string(program) +
                              say(russian, ": could not start: ", ": не запускается: ") +
                              run.errorTail);
        case ConverterRun::End::Finished:
            break;
    }
    std::string reason = std::string(program) + say(russian, ": exit code ", ": код выхода ") +
                         std::to_string(run.exitStatus);
    if (!run.errorTail.empty())
        reason += " (" + run.errorTail + ")";
    return failed(PrepareMessage::ConversionFailed, reason);
}

// The number of pages of a PDF, as Ghostscript's PDF interpreter counts them.
std::optional<int> pdfPageCount(const fs::path& gs, const fs::path& pdf, const fs::path& work,
                                const RenderOptions& options, const PrepareHooks& hooks) {
    // The file's name reaches Ghostscript as a string setting, never inside PostScript text.
    ConverterRun run =
        runConverter({gs.string(), "-q", "-dNODISPLAY", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                      "--permit-file-read=" + pdf.string(), "-sPelmarInput=" + pdf.string(), "-c",
                      "PelmarInput (r) file runpdfbegin pdfpagecount = quit"},
                     {}, work, options.ghostscriptTimeLimit, hooks.cancelled);
    // Only a clean exit counts; the number is read from converter.out, where runConverter sent the
    // program's output.
    if (run.end != ConverterRun::End::Finished || run.exitStatus != 0)
        return std::nullopt;
    std::ifstream in(work / "converter.out");
    int count = 0;
    // Output that does not start with a number leaves the count unknown.
    if (!(in >> count))
        return std::nullopt;
    return count;
}

// Names the count when it is known (a PDF's); a PostScript file is only rendered one page past
// the limit, so all that is known of it is "more than 30".
std::string tooManyPages(int count, bool russian) {
    // A count at or below the limit, including 0 when it is unknown, gives the "more than"
    // wording; e.g. 45 gives "45 pages; a fax document holds at most" and the limit.
    const std::string limit = std::to_string(kMaxPreparedPages);
    if (count <= kMaxPreparedPages)
        return say(russian, "more than ", "больше ") + limit +
               say(russian, " pages; a fax document holds at most ",
                   " страниц; в факс-документе не больше ") +
               limit;
    return std::to_string(count) +
           say(russian, " pages; a fax document holds at most ",
               " стр.; в факс-документе не больше ") +
           limit;
}

// Finds Ghostscript, renders at most one page past the limit into pages.tif while watching the
// file's size, counts the pages, then reads each back, fits it to the fax width and passes it to
// the sink, reporting progress per page.
RenderOutcome renderWithGhostscript(const fs::path& input, const fs::path& work,
                                    const RenderOptions& options, const PrepareHooks& hooks,
                                    const RenderedPageSink& sink) {
    std::optional<fs::path> gs = findProgram(options.ghostscript);
    if (!gs)
        return failed(PrepareMessage::GhostscriptNotFound, options.ghostscript);
    if (hooks.progress)
        hooks.progress(PrepareHooks::Stage::Converting, 0);
    const fs::path pages = work / "pages.tif";
    // Watched while Ghostscript writes: output past the limit stops it at once.
    bool tooLarge = false;
    // Polled with each converter check: the size of pages.tif is compared with maxRenderedBytes,
    // and tooLarge records that the stop came from size rather than from a cancel.
    auto stopWhen = [&] {
        struct stat info {};
        if (::stat(pages.c_str(), &info) == 0 &&
            static_cast<uint64_t>(info.st_size) > options.maxRenderedBytes) {
            tooLarge = true;
            return true;
        }
        return hooks.cancelled && hooks.cancelled();
    };
    // One page more than a document holds: a longer file is refused without rendering it all.
    ConverterRun run = runConverter(
        {gs->string(), "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=tiffg3", kFaxResolution,
         "-dAdjustWidth=0", "-dFirstPage=1", "-dLastPage=" + std::to_string(kMaxPreparedPages + 1),
         "-sOutputFile=" + literalOutputName(pages), input.string()},
        {}, work, options.ghostscriptTimeLimit, stopWhen);
    // Checked before run.end, because a stop for size ends the run the same way a cancel does.
    if (tooLarge)
        return failed(
            PrepareMessage::ConversionFailed,
            say(options.russian, "the pages would take more than ", "страницы заняли бы больше ") +
                std::to_string(options.maxRenderedBytes >> 20) +
                say(options.russian, " MB; a fax page is at most ",
                    " МБ; факс-страница не больше ") +
                std::to_string(imaging::kMaxTiffWidth) + "×" +
                std::to_string(imaging::kMaxTiffHeight) +
                say(options.russian, " pixels", " точек"));
    if (run.end != ConverterRun::End::Finished || run.exitStatus != 0)
        return converterFailure(run, "Ghostscript", options.ghostscriptTimeLimit, options.russian);

    if (hooks.progress)
        hooks.progress(PrepareHooks::Stage::ReadingPages, 0);
    // Counted before any page goes to the sink, so a long file leaves nothing behind.
    imaging::TiffReadResult counted =
        imaging::readTiffFilePages(pages, 0, [](imaging::PageImage&&, int) { return false; });
    // More pages than the limit means Ghostscript produced the extra page, so the file is too
    // long; only a PDF's true count can be asked for, and PostScript falls back to 0.
    if (counted.pagesInFile > kMaxPreparedPages) {
        std::optional<int> count;
        if (documentTypeOf(input) == DocumentType::Pdf)
            count = pdfPageCount(*gs, input, work, options, hooks);
        return failed(PrepareMessage::ConversionFailed,
                      tooManyPages(count.value_or(0), options.russian));
    }
    RenderOutcome outcome;
    bool stopped = false;
    // The second pass reads at most kMaxPreparedPages pages, each fitted to the fax width before
    // the sink sees it.
    imaging::TiffReadResult read = imaging::readTiffFilePages(
        pages, kMaxPreparedPages, [&](imaging::PageImage&& page, int rowsPerInch) {
            if (hooks.cancelled && hooks.cancelled()) {
                stopped = true;
                return false;
            }
            // A sink that returns false stops the reading; its own reason is collected by the
            // caller.
            if (!sink(fitToFaxWidth(std::move(page)), rowsPerInch)) {
                stopped = true;
                return false;
            }
            ++outcome.pages;
            if (hooks.progress)
                hooks.progress(PrepareHooks::Stage::ReadingPages, outcome.pages);
            return true;
        });
    // Asking cancelled again tells a user's stop from a sink refusal; the reason is left empty in
    // both cases.
    if (stopped)
        return failed(hooks.cancelled && hooks.cancelled() ? PrepareMessage::Cancelled
                                                           : PrepareMessage::ConversionFailed,
                      "");
    if (!read.ok())
        return failed(PrepareMessage::ConversionFailed,
                      imaging::tiffMessageText(read.message, options.russian, read.pagesInFile) +
                          (read.detail.empty() ? "" : " (" + read.detail + ")"));
    // A run that produced no page at all is still a failure.
    if (outcome.pages == 0)
        return failed(PrepareMessage::ConversionFailed,
                      say(options.russian, "Ghostscript made no page",
                          "Ghostscript не создал ни одной страницы"));
    return outcome;
}

// Uses XDG_CACHE_HOME or else HOME only when absolute; otherwise a temp folder named with the user
// id keeps users from sharing one profile.
fs::path defaultOfficeProfile() {
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/')
        return fs::path(cache) / "pelmar" / "office-profile";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return fs::path(home) / ".cache" / "pelmar" / "office-profile";
    return fs::temp_directory_path() / ("pelmar-office-profile-" + std::to_string(::getuid()));
}

std::string fileUrl(const fs::path& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

// Which character set a text file is in, in the words of LibreOffice's text filter.
std::string textFilterFor(const fs::path& input) {
    // Reads the whole file; valid UTF-8, which includes an empty file, selects UTF8, anything else
    // MS_1251.
    std::ifstream in(input, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::string("Text (encoded):") + (isValidUtf8(bytes) ? "UTF8" : "MS_1251") + ",,,,";
}

// Both programs are checked before the slow LibreOffice step, then the PDF it leaves in the work
// folder is rendered by Ghostscript in that same folder.
RenderOutcome renderOffice(const fs::path& input, DocumentType type, const fs::path& work,
                           const RenderOptions& options, const PrepareHooks& hooks,
                           const RenderedPageSink& sink) {
    if (!findProgram(options.office))
        return failed(PrepareMessage::LibreOfficeNotFound, options.office);
    if (!findProgram(options.ghostscript))
        return failed(PrepareMessage::GhostscriptNotFound, options.ghostscript);
    RenderOutcome converted = convertOfficeToPdf(input, type, work, options, hooks);
    if (!converted.ok())
        return converted;
    return renderWithGhostscript(work / "document.pdf", work, options, hooks, sink);
}

// A bitmap is one page, passed to the sink with 0 rows per inch; no work folder is needed.
RenderOutcome renderBitmap(const fs::path& input, const RenderOptions& options,
                           const RenderedPageSink& sink) {
    imaging::BitmapReadResult read = imaging::readBitmapFile(input);
    if (!read.page)
        return failed(PrepareMessage::ConversionFailed,
                      imaging::bitmapMessageText(read.message, options.russian) +
                          (read.detail.empty() ? "" : " (" + read.detail + ")"));
    RenderOutcome outcome;
    if (!sink(fitToFaxWidth(std::move(*read.page)), 0))
        return failed(PrepareMessage::ConversionFailed, "");
    outcome.pages = 1;
    return outcome;
}

}  // namespace

// Refuses oversized zip archives, links the input under a fixed name, runs LibreOffice headless
// under a per-profile lock and expects document.pdf in the work folder.
RenderOutcome convertOfficeToPdf(const fs::path& input, DocumentType type, const fs::path& work,
                                 const RenderOptions& options, const PrepareHooks& hooks) {
    std::optional<fs::path> office = findProgram(options.office);
    if (!office)
        return failed(PrepareMessage::LibreOfficeNotFound, options.office);

    if (std::optional<std::string> why =
            refuseOversizedArchive(input, options.archiveLimits, options.russian))
        return failed(PrepareMessage::ConversionFailed, *why);

    // The converter sees a fixed name in the private folder, whatever the user's file is called.
    const std::string extension = input.extension().string();
    // LibreOffice names its output after the input's base name, so this link yields document.pdf,
    // which renderOffice reads.
    const fs::path source = work / ("document" + extension);
    std::error_code error;
    fs::create_symlink(input, source, error);
    if (error)
        return failed(PrepareMessage::ConversionFailed, error.message());

    const fs::path profile =
        options.officeProfile.empty() ? defaultOfficeProfile() : options.officeProfile;
    // The lock file sits beside the profile folder, named after it with ".lock" added.
    fs::create_directories(profile, error);
    // One LibreOffice at a time per profile: a second one would hand its work to the first.
    std::string lockError;
    std::optional<ExclusiveFileLock> lock =
        ExclusiveFileLock::acquire(profile.string() + ".lock", 0600, &lockError);
    if (!lock)
        return failed(PrepareMessage::ConversionFailed, lockError);

    // -env:UserInstallation takes a URL, hence fileUrl for the profile path.
    std::vector<std::string> argv = {office->string(), "-env:UserInstallation=" + fileUrl(profile),
                                     "--headless",     "--invisible",
                                     "--norestore",    "--nolockcheck",
                                     "--nodefault",    "--nologo"};
    // Text files get an explicit import filter naming their character set and the Writer PDF
    // export.
    if (type == DocumentType::Text) {
        argv.push_back("--infilter=" + textFilterFor(input));
        argv.push_back("--convert-to");
        argv.push_back("pdf:writer_pdf_Export");
    } else {
        argv.push_back("--convert-to");
        argv.push_back("pdf");
    }
    argv.push_back("--outdir");
    argv.push_back(work.string());
    argv.push_back(source.string());
    if (hooks.progress)
        hooks.progress(PrepareHooks::Stage::Converting, 0);
    // This setting replaces any inherited value through the environment merge in runConverter.
    ConverterRun run = runConverter(argv, {"SAL_USE_VCLPLUGIN=svp"}, work, options.officeTimeLimit,
                                    hooks.cancelled);
    // Released as soon as LibreOffice ends, so another conversion with this profile can start
    // while the result is checked.
    lock.reset();
    const fs::path pdf = work / "document.pdf";
    if (run.end != ConverterRun::End::Finished || run.exitStatus != 0)
        return converterFailure(run, "LibreOffice", options.officeTimeLimit, options.russian);
    // A clean exit without a PDF is still a failure, reported with the error tail.
    if (!fs::is_regular_file(pdf, error)) {
        return failed(PrepareMessage::ConversionFailed,
                      "LibreOffice" + say(options.russian, ": no PDF was made", ": PDF не создан") +
                          (run.errorTail.empty() ? "" : " (" + run.errorTail + ")"));
    }
    // An outcome with no message set, which renderOffice takes as ok and goes on to render.
    return {};
}

// Decodes each sequence and checks it: "\xC3\xA9" gives 0xE9, at least 0x80, so it is accepted;
// "\xC0\xAF" gives 0x2F, below 0x80, so this overlong form is refused.
bool isValidUtf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        int more = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The continuation bytes must all lie before the end, so a sequence cut off at the end of
        // the input is refused.
        if (i + static_cast<size_t>(more) >= bytes.size())
            return false;
        for (int k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[more] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += static_cast<size_t>(more) + 1;
    }
    return true;
}

// The path is made absolute first because the symbolic link made in the work folder would resolve
// a relative target against that folder.
RenderOutcome renderDocumentPages(const fs::path& input, DocumentType type,
                                  const RenderOptions& options, const PrepareHooks& hooks,
                                  const RenderedPageSink& sink) {
    std::error_code error;
    const fs::path absolute = fs::absolute(input, error);
    if (error)
        return failed(PrepareMessage::ConversionFailed, error.message());
    if (type == DocumentType::Bitmap)
        return renderBitmap(absolute, options, sink);
    if (type != DocumentType::Pdf && type != DocumentType::PostScript &&
        type != DocumentType::Office && type != DocumentType::Text)
        return failed(PrepareMessage::UnknownFileFormat, "");
    // The folder lives until this function returns, so pages.tif and the PDF are removed after
    // every page has reached the sink.
    WorkFolder work;
    if (work.path().empty())
        return failed(PrepareMessage::ConversionFailed,
                      say(options.russian, "no temporary folder", "нет временной папки"));
    if (type == DocumentType::Office || type == DocumentType::Text)
        return renderOffice(absolute, type, work.path(), options, hooks, sink);
    return renderWithGhostscript(absolute, work.path(), options, hooks, sink);
}

}  // namespace pelmar::console
