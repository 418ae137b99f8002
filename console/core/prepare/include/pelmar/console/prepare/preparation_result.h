// What preparing a document ended in, and its words for the user in both languages.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace pelmar::console {

enum class PrepareMessage {
    None,
    UnknownFileFormat,    // extension unknown, or the content does not match it
    GhostscriptNotFound,  // PDF or PostScript without Ghostscript
    LibreOfficeNotFound,  // office or text file without LibreOffice
    ConversionFailed,     // the converter failed, timed out, or the pages are unusable
    Cancelled,            // stopped by the caller
    WriteFailed           // the new document could not be stored
};

// "UNKNOWN FILE FORMAT", "GHOSTSCRIPT NOT FOUND", ... in English or Russian.
std::string prepareMessageText(PrepareMessage message, bool russian);

// What a caller may watch and stop while a document is prepared. Both may be empty.
struct PrepareHooks {
    std::function<bool()> cancelled;  // asked often; true stops the converter at once
    enum class Stage { Converting, ReadingPages, Writing };
    std::function<void(Stage stage, int pagesDone)> progress;
};

struct PrepareOutcome {
    PrepareMessage message = PrepareMessage::None;
    std::string reason;  // the converter's or the writer's own words, for the protocol window
    std::filesystem::path document;  // the document to load: new in "OutBox", or the file itself
    bool created = false;            // the document was made here (not a .pmx or TIFF as given)
    int pages = 0;
    bool ok() const { return message == PrepareMessage::None; }
};

}  // namespace pelmar::console
