// The console's current document: the file that is shown on the sheet and sent by Dial or
// Start. It holds only the reduced viewer images of its pages (never the full pages), so a
// 30-page document stays small. Loading happens aside: the loaded document stays until a new
// one has loaded whole.
#pragma once

#include <QString>
#include <filesystem>
#include <memory>

#include "pelmar/imaging/page_list.h"
#include "pelmar/platform/status.h"

namespace pelmar::console {

// What a document operation reports: done, or a message of the status line with its number.
struct DocumentOutcome {
    enum Failure { none, unknownFormat, notLoadable, saveNoPages, saveWriteFailed,
                   saveReloadFailed };
    Failure failure = none;
    std::string detail;  // what exactly went wrong, for the trace
    Status cause = Status::success();  // a failed write, worded in the user's language
    bool ok() const { return failure == none; }
    // What went wrong, for the protocol window.
    std::string describeDetail(bool english) const;
    // The number shown after "ERROR IN PROGRAM": 21 unloadable image, 24..26 save-as steps.
    int errorNumber() const;
};

class ConsoleDocument {
  public:
    // The installation folder gives "OutBox" for documents made from bitmaps and "TFD" for the
    // work files; tiff selects the form of new documents ("FaxDocFormat").
    ConsoleDocument(std::filesystem::path installFolder, bool tiff);

    bool loaded() const { return list_ != nullptr; }
    const std::filesystem::path& path() const { return path_; }
    int pageCount() const { return list_ ? list_->viewerCount() : 0; }
    // 0-based current page.
    int currentPage() const { return current_; }
    bool nextPage();
    bool previousPage();
    const imaging::PageList* pages() const { return list_.get(); }
    imaging::PageList* pages() { return list_.get(); }

    // Loads a ".pmx", TIFF or bitmap file (a bitmap becomes a new document in "OutBox").
    // Anything else, a folder, a device or a file that cannot be read is refused, and the
    // document loaded before stays.
    DocumentOutcome load(const std::filesystem::path& path);
    // Forgets the document and removes the console's own work files (never other programs'
    // files of "TFD").
    void clear();
    // Writes the pages under the new name (".pmx" or ".tif"); the old file is deleted only
    // after the new one is written whole, and only when asked. The new file becomes current.
    DocumentOutcome saveAs(const std::filesystem::path& target, bool deleteOld);

    // Adds the scanner's page (a bitmap) as the last page of `target` (made when missing; a
    // ".pmx" or TIFF by its name) and makes it the current document, marked as scanned. The
    // document is written whole before it replaces the old one.
    DocumentOutcome addScannedPage(const std::filesystem::path& scan,
                                   const std::filesystem::path& target);
    // The current document was made by scanning here (further scans may add pages to it).
    bool scanned() const { return scanned_; }

    void setTiff(bool tiff) { tiff_ = tiff; }
    // A new document name in "OutBox": date and time, with the extension of the form.
    std::filesystem::path newDocumentName() const;

  private:
    std::filesystem::path installFolder_;
    bool tiff_;
    std::unique_ptr<imaging::PageList> list_;
    std::filesystem::path path_;
    int current_ = 0;
    bool scanned_ = false;
};

// The work files of "TFD" that belong to the console (and are removed when the document is
// cleared or the console closes).
const std::vector<std::string>& consoleWorkFiles();
void removeConsoleWorkFiles(const std::filesystem::path& installFolder);

// The extension in lower case without the dot ("pmx", "tif", ...).
std::string lowerExtension(const std::filesystem::path& path);

}  // namespace pelmar::console
