// pmfax convert: converts a document between the fax document format (".pmx"), TIFF (".tif",
// ".tiff") and monochrome bitmaps (".bmp") by the files' extensions, through the same readers
// and writers the programs use. A bitmap holds one page: "--page N" picks it.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "command.h"
#include "pelmar/imaging/bmp_file.h"
#include "pelmar/imaging/page_list.h"
#include "pelmar/imaging/tiff_reader.h"
#include "pelmar/imaging/tiff_writer.h"

namespace pmfax {
namespace {

namespace imaging = pelmar::imaging;

enum class Kind { Unknown, Document, Tiff, Bitmap };

Kind kindOf(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".pmx")
        return Kind::Document;
    if (extension == ".tif" || extension == ".tiff")
        return Kind::Tiff;
    if (extension == ".bmp")
        return Kind::Bitmap;
    return Kind::Unknown;
}

int fail(const std::string& path, const std::string& text, const std::string& detail) {
    std::fprintf(stderr, "pmfax convert: %s: %s", path.c_str(), text.c_str());
    if (!detail.empty())
        std::fprintf(stderr, " (%s)", detail.c_str());
    std::fprintf(stderr, "\n");
    return 1;
}

bool readPages(const std::string& path, Kind kind, std::vector<imaging::PageImage>& pages) {
    if (kind == Kind::Document) {
        imaging::PageList list;
        imaging::DocumentMessage message = imaging::DocumentMessage::None;
        if (list.loadDocument(path, 0, &message) == 0)
            return fail(path, imaging::documentMessageText(message, false), ""), false;
        for (int n = 0; n < list.pageCount(); ++n)
            pages.push_back(list.page(n).source.image);
        return true;
    }
    if (kind == Kind::Tiff) {
        imaging::TiffReadResult read = imaging::readTiffFile(path, imaging::PageList::kMaxPages);
        if (!read.ok()) {
            std::string text = imaging::tiffMessageText(read.message, false, read.pagesInFile);
            std::replace(text.begin(), text.end(), '\n', ' ');
            return fail(path, text, read.detail), false;
        }
        pages = std::move(read.pages);
        return true;
    }
    imaging::BitmapReadResult read = imaging::readBitmapFile(path);
    if (!read.page) {
        std::string text = imaging::bitmapMessageText(read.message, false);
        std::replace(text.begin(), text.end(), '\n', ' ');
        return fail(path, text, read.detail), false;
    }
    pages.push_back(std::move(*read.page));
    return true;
}

bool writePages(const std::string& path, Kind kind, const std::vector<imaging::PageImage>& pages) {
    if (kind == Kind::Document) {
        imaging::PageList list;
        for (const imaging::PageImage& page : pages)
            list.appendPage(page);
        imaging::DocumentMessage message = imaging::DocumentMessage::None;
        std::string detail;
        if (!list.saveDocument(path, 0, list.pageCount(), 0, &message, &detail))
            return fail(path, imaging::documentMessageText(message, false), detail), false;
        return true;
    }
    pelmar::Status saved = kind == Kind::Tiff ? imaging::saveTiff(path, pages)
                                              : imaging::saveBitmap(path, pages.front());
    if (!saved)
        return fail(path, "The file could not be written", saved.message()), false;
    return true;
}

}  // namespace

int runConvert(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    int page = 0;  // 1-based; 0 for all
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--page" && i + 1 < args.size()) {
            page = std::atoi(args[++i].c_str());
            if (page < 1)
                return fail(args[i], "not a page number", ""), 2;
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.size() != 2) {
        std::fprintf(stderr, "usage: pmfax convert [--page N] IN OUT\n");
        return 2;
    }
    const std::string& in = files[0];
    const std::string& out = files[1];
    const Kind inKind = kindOf(in);
    const Kind outKind = kindOf(out);
    for (const auto& [path, kind] : {std::pair{in, inKind}, std::pair{out, outKind}})
        if (kind == Kind::Unknown)
            return fail(path, "not a .pmx, .tif, .tiff or .bmp file", ""), 2;

    std::vector<imaging::PageImage> pages;
    if (!readPages(in, inKind, pages))
        return 1;
    if (page > 0) {
        if (page > static_cast<int>(pages.size()))
            return fail(in, "has " + std::to_string(pages.size()) + " pages", ""), 1;
        pages = {pages[static_cast<size_t>(page - 1)]};
    }
    if (outKind == Kind::Bitmap && pages.size() > 1)
        return fail(out,
                    "a bitmap holds one page; " + std::to_string(pages.size()) +
                        " pages were read (choose one with --page N)",
                    ""),
               1;
    if (!writePages(out, outKind, pages))
        return 1;
    std::printf("%s: %zu page%s written\n", out.c_str(), pages.size(),
                pages.size() == 1 ? "" : "s");
    return 0;
}

}  // namespace pmfax
