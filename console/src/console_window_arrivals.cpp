// Documents that arrive in the work folder "TFD" from the fax printer: a printout from any
// program becomes the current document once the console is free to take it.
#include <QFileSystemWatcher>
#include <QThread>

#include "console_texts.h"
#include "console_window.h"
#include "document_preparer.h"
#include "pelmar/console/prepare/printer_spool.h"
#include "pelmar/platform/data_paths.h"
#include "protocol_window.h"

namespace pelmar::console {

namespace fs = std::filesystem;

void ConsoleWindow::watchPrinterArrivals() {
    // The folder watch answers at once; the clock's tick catches what a watch can miss (the
    // folder made again, a printout that was waiting for a session to end).
    const fs::path work = settings_.installFolder() / names::kWorkFolder;
    auto* watch = new QFileSystemWatcher(this);
    watch->addPath(QString::fromStdString(work.string()));
    connect(watch, &QFileSystemWatcher::directoryChanged, this, &ConsoleWindow::takePrinterArrival);
    takePrinterArrival();
}

bool ConsoleWindow::documentBusy() const {
    // A session keeps its document; so does a document being made or a page being scanned.
    // An automatic wait that has seen no call yet may give its document up.
    return preparer_->busy() || scanning() ||
           (sessions_->faxSessionRunning() && !sessions_->idleSerialWait());
}

void ConsoleWindow::takePrinterArrival() {
    const fs::path folder = settings_.installFolder();
    const fs::path work = folder / names::kWorkFolder;
    if (printerTake_ || documentBusy() || !printoutReady(work))
        return;
    // The printer's lock may be held while a printout is written: the move waits for it on a
    // thread of its own, never on the window's.
    auto taken = std::make_shared<TakenPrintout>();
    const fs::path outBox = folder / names::kOutBox;
    const LocalDateTime moment = processClock().localNow();
    const DateOrder order = settings_.dateOrder();
    printerTake_ = QThread::create([taken, work, outBox, moment, order] {
        *taken = takeNextPrintout(work, outBox, moment, order);
    });
    connect(printerTake_, &QThread::finished, this, [this, taken] {
        printerTake_->deleteLater();
        printerTake_ = nullptr;
        if (taken->taken) {
            lastPrinterProblem_.clear();
            loadPrintout(taken->document);
            return;
        }
        // Said once: a printout that cannot be moved is tried again every second.
        std::string why = taken->status.ok() ? std::string() : describe(taken->status, english_);
        if (!why.empty() && why != lastPrinterProblem_)
            protocol_->addLines(printable(QString::fromStdString(why)) + QLatin1Char('\n'));
        lastPrinterProblem_ = why;
    });
    printerTake_->start();
}

void ConsoleWindow::loadPrintout(const fs::path& document) {
    // The printout is safe in "OutBox"; a session begun meanwhile finishes with its own
    // document first.
    if (documentBusy()) {
        QTimer::singleShot(1000, this, [this, document] { loadPrintout(document); });
        return;
    }
    DocumentOutcome loaded = document_.load(document);
    if (!loaded.ok()) {
        showDocumentFailure(loaded);
        return;
    }
    pendingNote_.clear();
    pendingRate_ = 0;
    showDocument();
}

void ConsoleWindow::waitForPrinterTake() {
    if (printerTake_) {
        printerTake_->wait();
        delete printerTake_;
        printerTake_ = nullptr;
    }
}

}  // namespace pelmar::console
