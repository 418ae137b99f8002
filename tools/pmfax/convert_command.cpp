// pmfax convert: converts a document into the fax document format (".pmx"), TIFF (".tif",
// ".tiff") or a monochrome bitmap (".bmp") by the files' extensions, through the same readers,
// writers and document preparation the programs use: the input may also be PDF, PostScript,
// an office or a text file. Pages stream through one at a time: only the coded output is
// held, never the whole document as rasters. A bitmap holds one page: "--page N" picks it.
// The target is replaced whole when everything was written, and left as it was otherwise.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "document_pages.h"
#include "messages.h"
#include "pelmar/console/prepare/preparation_result.h"
#include "pelmar/imaging/bmp_file.h"
#include "pelmar/imaging/pmx_file.h"
#include "pelmar/imaging/tiff_writer.h"
#include "pelmar/platform/file_lock.h"

namespace pmfax {
namespace {

namespace imaging = pelmar::imaging;

std::string usageText() {
    return say(
        "usage: pmfax convert [--page N] IN OUT\n"
        "  converts into .pmx, TIFF (.tif, .tiff) or .bmp by the files' extensions; IN may also\n"
        "  be .pdf, .ps, .doc, .docx, .rtf, .odt, .xls, .xlsx, .xlc, .ods or .txt\n"
        "  --page N  only page N (a bitmap holds one page)\n",
        "использование: pmfax convert [--page N] ВХОД ВЫХОД\n"
        "  преобразует в .pmx, TIFF (.tif, .tiff) или .bmp по расширениям файлов; ВХОД может быть\n"
        "  и .pdf, .ps, .doc, .docx, .rtf, .odt, .xls, .xlsx, .xlc, .ods или .txt\n"
        "  --page N  только страница N (в bitmap помещается одна страница)\n");
}

int fail(const std::string& path, const std::string& text, int code = 1) {
    complain("convert: " + printable(path) + ": " + text);
    return code;
}

// Collects the pages for one output format, then writes the file piece by piece.
class OutputFile {
  public:
    using ChunkSink = std::function<bool(std::string_view chunk)>;
    virtual ~OutputFile() = default;
    virtual void reserve(size_t) {}
    virtual bool add(const imaging::PageImage& page, int rowsPerInch, std::string* error) = 0;
    virtual bool write(const ChunkSink& put, std::string* error) = 0;
};

class PmxOutput : public OutputFile {
  public:
    void reserve(size_t bytes) override { writer_.reserve(bytes); }
    bool add(const imaging::PageImage& page, int, std::string* error) override {
        return writer_.addPage(page, error);
    }
    bool write(const ChunkSink& put, std::string* error) override {
        return writer_.writeChunks(put, error);
    }

  private:
    imaging::PmxWriter writer_{0};
};

class TiffOutput : public OutputFile {
  public:
    void reserve(size_t bytes) override { writer_.reserve(bytes); }
    bool add(const imaging::PageImage& page, int rowsPerInch, std::string* error) override {
        return writer_.addPage(page, rowsPerInch, error);
    }
    bool write(const ChunkSink& put, std::string* error) override {
        return writer_.writeChunks(put, error);
    }

  private:
    imaging::TiffWriter writer_;
};

class BitmapOutput : public OutputFile {
  public:
    bool add(const imaging::PageImage& page, int, std::string*) override {
        bytes_ = imaging::encodeBitmap(page);
        return true;
    }
    bool write(const ChunkSink& put, std::string* error) override {
        if (bytes_.empty()) {
            *error = say("no page to write", "нет страницы для записи");
            return false;
        }
        return put(bytes_);
    }

  private:
    std::string bytes_;
};

std::unique_ptr<OutputFile> outputFor(DocumentKind kind) {
    switch (kind) {
        case DocumentKind::Pmx:
            return std::make_unique<PmxOutput>();
        case DocumentKind::Tiff:
            return std::make_unique<TiffOutput>();
        case DocumentKind::Bitmap:
            return std::make_unique<BitmapOutput>();
        default:
            break;
    }
    return nullptr;
}

// A page number: digits only, 1 or more.
std::optional<int> pageNumberOf(const std::string& text) {
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    int number = std::stoi(text);
    return number >= 1 ? std::optional<int>(number) : std::nullopt;
}

}  // namespace

int runConvert(const std::vector<std::string>& args) {
    // Each page raster is freed before the next one is decoded: keep freed memory in the heap
    // for the next page instead of mapping (and faulting in) fresh pages for every one.
    ::mallopt(M_MMAP_THRESHOLD, 8 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 16 << 20);
    std::vector<std::string> files;
    int page = 0;  // 1-based; 0 for all
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::printf("%s", usageText().c_str());
            return 0;
        }
        if (args[i] == "--page") {
            std::optional<int> number =
                i + 1 < args.size() ? pageNumberOf(args[i + 1]) : std::nullopt;
            if (!number) {
                complain(say("--page must be a page number (1, 2, ...), not \"",
                             "--page должен быть номером страницы (1, 2, ...), а не \"") +
                         (i + 1 < args.size() ? printable(args[i + 1]) : "") + "\"");
                return 2;
            }
            page = *number;
            ++i;
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            complain(say("convert: unknown option ", "convert: неизвестный параметр ") +
                     printable(args[i]));
            std::fprintf(stderr, "%s", usageText().c_str());
            return 2;
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.size() != 2) {
        std::fprintf(stderr, "%s", usageText().c_str());
        return 2;
    }
    const std::string& in = files[0];
    const std::string& out = files[1];
    const DocumentKind inKind = pelmar::console::documentTypeOf(in);
    const DocumentKind outKind = pelmar::console::documentTypeOf(out);
    if (inKind == DocumentKind::Unknown)
        return fail(in, pelmar::console::prepareMessageText(
                            pelmar::console::PrepareMessage::UnknownFileFormat, !english()),
                    2);
    if (outKind != DocumentKind::Pmx && outKind != DocumentKind::Tiff &&
        outKind != DocumentKind::Bitmap)
        return fail(
            out, say("not a .pmx, .tif, .tiff or .bmp file", "не файл .pmx, .tif, .tiff или .bmp"),
            2);

    std::unique_ptr<OutputFile> output = outputFor(outKind);
    // The coded output is about as large as the coded input: room for it from the start.
    std::error_code sizeError;
    if (uintmax_t size = std::filesystem::file_size(in, sizeError); !sizeError && page == 0)
        output->reserve(static_cast<size_t>(std::min<uintmax_t>(size + size / 8, 64u << 20)));
    std::string writeError;
    int seen = 0;
    size_t taken = 0;
    DocumentRead read = readDocumentPages(in, inKind, [&](imaging::PageImage&& image, int rows) {
        ++seen;
        if ((page != 0 && seen != page) || !writeError.empty())
            return;
        if (outKind == DocumentKind::Bitmap && taken == 1)
            return;  // counted below: a bitmap holds one page
        if (output->add(image, rows, &writeError))
            ++taken;
    });
    const bool partial = !read.ok && inKind == DocumentKind::Pmx && read.pagesRead > 0;
    if (!read.ok && !partial)
        return fail(in, read.reason);
    if (!writeError.empty())
        return fail(out, writeError);
    if (page > seen)
        return fail(in, say("has ", "содержит ") + pagesText(static_cast<size_t>(seen)) +
                            say(": there is no page ", ": страницы ") + std::to_string(page) +
                            say("", " нет"));
    if (outKind == DocumentKind::Bitmap && seen > 1 && page == 0)
        return fail(out, say("a bitmap holds one page; ", "в bitmap помещается одна страница; ") +
                             pagesText(static_cast<size_t>(seen)) +
                             say(" were read (choose one with --page N)",
                                 " прочитано (выберите одну: --page N)"));

    // Written straight into the temporary file that replaces the target.
    std::string encodeError;
    pelmar::Status saved = pelmar::replaceFileByWriting(out, 0644, [&](int fd) {
        off_t offset = 0;
        pelmar::Status written = pelmar::Status::success();
        bool done = output->write(
            [&](std::string_view chunk) {
                written = pelmar::writeAllAt(fd, chunk, offset);
                offset += static_cast<off_t>(chunk.size());
                return written.ok();
            },
            &encodeError);
        if (!written)
            return written;
        return done ? pelmar::Status::success() : pelmar::Status::failure(encodeError);
    });
    if (!saved) {
        const int system = saved.detail().errorNumber;
        return fail(
            out,
            say("could not be written; it is unchanged", "не удалось записать; файл не изменён") +
                " (" + (system != 0 ? systemReason(system) : printable(saved.message())) + ")");
    }
    std::printf("%s: %s %s\n", printable(out).c_str(), pagesText(taken).c_str(),
                say("written", "записано").c_str());
    if (partial) {
        fail(in, read.reason + "; " + pagesText(taken) + say(" written, ", " записано, ") +
                     std::to_string(read.pagesMissing) + say(" missing", " отсутствует"));
        return 1;
    }
    return 0;
}

}  // namespace pmfax
