/*
 * Loads, saves and extends the console's current document. load() accepts pmx, TIFF and bitmap
 * files; a bitmap is first written as a new OutBox document and then loaded like any other, and
 * the new PageList replaces the current one only when it has loaded at least one page. saveAs()
 * and addScannedPage() read full-size pages back from disk, write the result with writePages(),
 * then reload the written file so the viewer shows what was stored. Failures come back as
 * DocumentOutcome values holding a category, a detail and, for writes, a Status.
 */
#include "console_document.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "pelmar/imaging/bmp_file.h"
#include "pelmar/imaging/pmx_file.h"
#include "pelmar/imaging/tiff_reader.h"
#include "pelmar/imaging/tiff_writer.h"
#include "pelmar/imaging/transmit_preparation.h"
#include "pelmar/platform/clock.h"
#include "pelmar/platform/data_paths.h"

namespace pelmar::console {

namespace fs = std::filesystem;

namespace {

// A regular file this process can read: a folder, a device or a pipe is no document.
bool readableRegularFile(const fs::path& path, std::string* detail) {
    // With an error code, a missing path just fails the check instead of throwing.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        *detail = path.string() + ": not a regular file";
        return false;
    }
    // Opening and closing at once tests read permission; O_NONBLOCK keeps the open from waiting.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *detail = path.string() + ": cannot be read";
        return false;
    }
    ::close(fd);
    return true;
}

// Every page of a document at full size (for writing it under another name).
std::optional<std::vector<imaging::PageImage>> fullPages(const fs::path& path,
                                                         std::string* detail) {
    std::string ext = lowerExtension(path);
    if (ext == "tif" || ext == "tiff") {
        // TIFF pages are read directly, up to the page list's limit.
        imaging::TiffReadResult read = imaging::readTiffFile(path, imaging::PageList::kMaxPages);
        if (!read.ok() || read.pages.empty()) {
            *detail = read.detail;
            return std::nullopt;
        }
        return std::move(read.pages);
    }
    imaging::PageList list;
    imaging::DocumentMessage message = imaging::DocumentMessage::None;
    // Zero pages loaded means failure, with the message worded in the detail.
    if (list.loadDocument(path, 0, &message) == 0) {
        *detail = imaging::documentMessageText(message, false);
        return std::nullopt;
    }
    std::vector<imaging::PageImage> pages;
    for (int n = 0; n < list.pageCount(); ++n)
        pages.push_back(imaging::undoOrientation(list.page(n).source));
    return pages;
}

Status writePages(const fs::path& path, std::span<const imaging::PageImage> pages) {
    std::string ext = lowerExtension(path);
    if (ext == "tif" || ext == "tiff")
        return imaging::saveTiff(path, pages);
    // Through a page list, which scales pages of other widths to the fax width.
    imaging::PageList list;
    for (const imaging::PageImage& page : pages)
        if (!list.appendPage(page))
            return Status::failure("too many pages");
    imaging::DocumentMessage message = imaging::DocumentMessage::None;
    std::string detail;
    // The writer's own detail is preferred; otherwise the document message is worded.
    if (!list.saveDocument(path, 0, list.pageCount(), 0, &message, &detail))
        return Status::failure(detail.empty() ? imaging::documentMessageText(message, false)
                                            : detail);
    return Status::success();
}

}  // namespace

int DocumentOutcome::errorNumber() const {
    // unknownFormat and none have no number and give 0.
    switch (failure) {
        case notLoadable:
            return 21;
        case saveNoPages:
            return 24;
        case saveWriteFailed:
            return 25;
        case saveReloadFailed:
            return 26;
        default:
            return 0;
    }
}

std::string DocumentOutcome::describeDetail(bool english) const {
    // A failed write's Status is worded in the chosen language; otherwise the plain detail is
    // used.
    return cause.ok() ? detail : describe(cause, english);
}

// For example "Scan.TIF" gives "tif", and a name with no extension gives an empty string.
std::string lowerExtension(const fs::path& path) {
    std::string ext = path.extension().string();
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

const std::vector<std::string>& consoleWorkFiles() {
    // The transmit preparation's page file and the scanner's page, which the console takes.
    static const std::vector<std::string> kFiles = {std::string(imaging::kTransmitFileName),
                                                    "~scan.bmp"};
    return kFiles;
}

void removeConsoleWorkFiles(const fs::path& installFolder) {
    // Errors are ignored, so files already missing are no problem.
    std::error_code ec;
    for (const std::string& name : consoleWorkFiles())
        fs::remove(installFolder / names::kWorkFolder / name, ec);
}

ConsoleDocument::ConsoleDocument(fs::path installFolder, bool tiff)
    : installFolder_(std::move(installFolder)), tiff_(tiff) {}

bool ConsoleDocument::nextPage() {
    // With 3 pages and current page 2 this returns false; with no document pageCount is 0, so it
    // is always false.
    if (current_ + 1 >= pageCount())
        return false;
    ++current_;
    return true;
}

bool ConsoleDocument::previousPage() {
    if (current_ == 0)
        return false;
    --current_;
    return true;
}

fs::path ConsoleDocument::newDocumentName() const {
    LocalDateTime now = processClock().localNow();
    char name[64];
    // Day, month, four-digit year, then hour, minute and second, each zero-padded, with the
    // extension chosen by the form.
    std::snprintf(name, sizeof name, "%02d%02d%04d_%02d%02d%02d.%s", now.day, now.month, now.year,
                  now.hour, now.minute, now.second, tiff_ ? "tif" : "pmx");
    fs::path candidate = installFolder_ / names::kOutBox / name;
    // Two documents made in the same second must not share a file.
    for (int n = 1; fs::exists(candidate) && n < 100; ++n)
        candidate.replace_filename(fs::path(name).stem().string() + "_" + std::to_string(n) +
                                   "." + (tiff_ ? "tif" : "pmx"));
    return candidate;
}

DocumentOutcome ConsoleDocument::load(const fs::path& path) {
    DocumentOutcome outcome;
    std::string ext = lowerExtension(path);
    // The extension is checked first, before the file system is touched.
    if (ext != "pmx" && ext != "tif" && ext != "tiff" && ext != "bmp") {
        outcome.failure = DocumentOutcome::unknownFormat;
        outcome.detail = path.string() + ": unknown file format";
        return outcome;
    }
    if (!readableRegularFile(path, &outcome.detail)) {
        outcome.failure = DocumentOutcome::notLoadable;
        return outcome;
    }
    if (ext == "bmp") {
        imaging::BitmapReadResult read = imaging::readBitmapFile(path);
        if (!read.page) {
            outcome.failure = DocumentOutcome::notLoadable;
            outcome.detail = read.detail;
            return outcome;
        }
        // The bitmap becomes a new OutBox document, and the recursive load sees a pmx or TIFF
        // name, so it recurses only once.
        fs::path made = newDocumentName();
        std::vector<imaging::PageImage> pages{std::move(*read.page)};
        if (Status written = writePages(made, pages); !written) {
            outcome.failure = DocumentOutcome::notLoadable;
            outcome.cause = written;
            return outcome;
        }
        return load(made);
    }
    // Built aside, so a failed load leaves list_ and the shown document as they were.
    auto fresh = std::make_unique<imaging::PageList>();
    int count = 0;
    try {
        if (ext == "pmx") {
            imaging::DocumentMessage message = imaging::DocumentMessage::None;
            count = fresh->loadDocument(path, 1, &message);
            if (count == 0)
                outcome.detail = imaging::documentMessageText(message, false);
        } else {
            imaging::TiffReadResult read = imaging::readTiffFile(path, imaging::PageList::kMaxPages);
            if (read.ok() && !read.pages.empty()) {
                // TIFF pages become viewer pages, and the list records the path.
                count = fresh->addViewerPages(read.pages);
                fresh->setCurrentPath(path);
            } else {
                outcome.detail = read.detail;
            }
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory counts as a failed load rather than leaving through the exception.
        count = 0;
        outcome.detail = "out of memory";
    }
    if (count == 0) {
        outcome.failure = DocumentOutcome::notLoadable;
        return outcome;
    }
    // State changes only after a successful load; the scanned mark is cleared here.
    list_ = std::move(fresh);
    path_ = path;
    current_ = 0;
    scanned_ = false;
    return outcome;
}

DocumentOutcome ConsoleDocument::addScannedPage(const fs::path& scan, const fs::path& target) {
    DocumentOutcome outcome;
    imaging::BitmapReadResult read = imaging::readBitmapFile(scan);
    if (!read.page) {
        outcome.failure = DocumentOutcome::notLoadable;
        outcome.detail = scan.string() + ": " + read.detail;
        return outcome;
    }
    std::vector<imaging::PageImage> pages;
    std::error_code ec;
    // A missing target starts empty; an existing one must read back whole, or nothing is written.
    if (fs::exists(target, ec)) {
        std::optional<std::vector<imaging::PageImage>> old = fullPages(target, &outcome.detail);
        if (!old) {
            outcome.failure = DocumentOutcome::notLoadable;
            return outcome;
        }
        pages = std::move(*old);
    }
    // The limit is checked before appending, so a full document stays unchanged.
    if (pages.size() >= static_cast<size_t>(imaging::PageList::kMaxPages)) {
        outcome.failure = DocumentOutcome::saveWriteFailed;
        outcome.detail = target.string() + ": the document is full";
        return outcome;
    }
    pages.push_back(std::move(*read.page));
    if (Status written = writePages(target, pages); !written) {
        outcome.failure = DocumentOutcome::saveWriteFailed;
        outcome.cause = written;
        return outcome;
    }
    // The full-size pages are released before the reload builds its viewer images.
    pages.clear();
    outcome = load(target);
    // Set after load(), which clears it.
    scanned_ = outcome.ok();
    return outcome;
}

void ConsoleDocument::clear() {
    scanned_ = false;
    list_.reset();
    path_.clear();
    current_ = 0;
    // Also removes the console's work files from the work folder.
    removeConsoleWorkFiles(installFolder_);
}

DocumentOutcome ConsoleDocument::saveAs(const fs::path& target, bool deleteOld) {
    DocumentOutcome outcome;
    std::string ext = lowerExtension(target);
    // With no document loaded the result is saveNoPages; a bitmap or other target extension gives
    // unknownFormat.
    if (!loaded() || (ext != "pmx" && ext != "tif" && ext != "tiff")) {
        outcome.failure = loaded() ? DocumentOutcome::unknownFormat : DocumentOutcome::saveNoPages;
        return outcome;
    }
    // Pages are read from the file on disk, since the list holds only viewer images.
    std::optional<std::vector<imaging::PageImage>> pages = fullPages(path_, &outcome.detail);
    if (!pages || pages->empty()) {
        outcome.failure = DocumentOutcome::saveNoPages;
        return outcome;
    }
    // The new file first: the old one goes only once the new one is whole.
    if (Status written = writePages(target, *pages); !written) {
        outcome.failure = DocumentOutcome::saveWriteFailed;
        outcome.cause = written;
        return outcome;
    }
    pages.reset();
    fs::path old = path_;
    std::error_code ec;
    // The old file is kept when it is the same file as the target.
    if (deleteOld && !fs::equivalent(old, target, ec))
        fs::remove(old, ec);
    // The new file is already written, so a failed reload is reported as its own step.
    if (DocumentOutcome reloaded = load(target); !reloaded.ok()) {
        outcome.failure = DocumentOutcome::saveReloadFailed;
        outcome.detail = reloaded.detail;
    }
    return outcome;
}

}  // namespace pelmar::console
