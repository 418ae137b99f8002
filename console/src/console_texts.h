// The console's own texts in both languages: refusals and messages of the status line, menus,
// the closing question, the About box and the clock fields.
#pragma once

#include <QString>

#include "pelmar/platform/clock.h"

namespace pelmar::console {

enum class Text {
    automodeActive,
    modeNotSupported,
    unacceptableFormat,
    errorInProgram,
    unknownFileFormat,
    programNotFound,    // followed by the program's name
    componentNotFound,  // followed by the component's identifier
    sessionRunning,
    noDocument,
    newItems,  // followed by a count
    menuOptions,
    menuHelp,
    menuAbout,
    menuModemInfo,
    menuExit,
    getNumber,
    addNumber,
    trayRestore,
    trayExit,
    closeQuestion,
    aboutDescription,
    aboutVersion,
    soundCard,
    protocolSave,
    protocolTitle,
    saveTraceFilters,
    openDocumentFilters,
    saveDocumentFilters,
    voiceFileFilter,
    preparingDocument,  // a document is being made from a PDF, office or text file
    preparingConverting,
    preparingPages,  // followed by the pages read so far
    preparingWriting,
    preparingStopped,
    scanning,         // the scanning program runs
    addPageQuestion,  // whether a scan adds a page to the scanned document
    recording,        // a recording on the sound card runs (its seconds beside)
    noSoundDevice,    // the sound card cannot play or record
};

QString text(Text which, bool english);

// An outside program's words, fit for one line of the protocol window: control characters
// become spaces, so nothing it says can start a line of its own or change the display.
QString printable(QString text);

// "PAGE 2 OF 3" / "ЛИСТ 2 ИЗ 3".
QString sheetsText(int page, int pages, bool english);
// The clock fields: "hh:mm:ss", and the date as the weekday "ddd. " + "d mmm yyyy" ("mmm d
// yyyy" with the month-first date form), in Russian followed by " г.", upper case:
// "SUN. 13 DEC 2026", "ВС. 13 ДЕК 2026 Г.".
QString clockTime(const LocalDateTime& moment);
QString clockDate(const LocalDateTime& moment, bool english, bool monthFirst);

}  // namespace pelmar::console
