// The Scan key: a page from the scanner into a new document, or added to the document scanned
// before, through the scanning program; its failures in the user's language.
#include <unistd.h>

#include <QCursor>

#include "console_texts.h"
#include "console_window.h"
#include "page_scan.h"
#include "pelmar/imaging/page_list.h"
#include "pelmar/platform/data_paths.h"
#include "pelmar/scanner/scan_exit.h"
#include "protocol_window.h"

namespace pelmar::console {

namespace fs = std::filesystem;

bool ConsoleWindow::scanning() const {
    return pageScan_->busy();
}

void ConsoleWindow::scanPage() {
    if (refuseDuringSession())
        return;
    const fs::path program = programFolder_ / "imquir";
    if (::access(program.c_str(), X_OK) != 0) {
        showError(Text::programNotFound, QStringLiteral("imquir"));
        return;
    }
    // A document scanned here may take more pages, up to a whole document; otherwise the
    // page starts a new one.
    bool addPage = document_.loaded() && document_.scanned() &&
                   document_.pageCount() < imaging::PageList::kMaxPages &&
                   ask_(this, text(Text::addPageQuestion, english_));
    if (!addPage && document_.loaded())
        clearDocument();
    // No page left from before is taken for this one.
    removeConsoleWorkFiles(settings_.installFolder());
    scanTarget_ = addPage ? document_.path() : document_.newDocumentName();
    pageScan_->start(program);
    setCursor(Qt::BusyCursor);
    setStatus(text(Text::scanning, english_), false, false);
}

void ConsoleWindow::onScanFinished(int code, const QString& errorLine) {
    unsetCursor();
    const QString said = printable(errorLine);
    if (!said.isEmpty())
        protocol_->addLines(said + QLatin1Char('\n'));
    if (code != static_cast<int>(scanner::ScanExit::Written)) {
        QString why = QString::fromUtf8(scanner::scanExitStatusText(code, english_));
        if (why.isEmpty()) {
            setStatus({}, false, false);  // cancelled: the user knows
            return;
        }
        setStatus(why, true, false);
        play(QStringLiteral("Error.wav"));
        return;
    }
    const fs::path scan = settings_.installFolder() / names::kWorkFolder / names::kScanPageFile;
    DocumentOutcome outcome = document_.addScannedPage(scan, scanTarget_);
    std::error_code ec;
    fs::remove(scan, ec);
    if (!outcome.ok()) {
        showDocumentFailure(outcome);
        return;
    }
    pendingNote_.clear();
    pendingRate_ = 0;
    setStatus({}, false, false);
    showDocument();
    // The page just scanned is the one shown.
    while (document_.nextPage()) {
    }
    showCurrentPage();
}

}  // namespace pelmar::console
