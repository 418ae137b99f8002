/*
 * Runs the external scanning program twice in a row and reports only how the last run ended. The
 * second run starts only when the first exits with ScanExit::Written. process_ holds the running
 * child and doubles as the busy flag, and choosing_ marks that the first run is under way. A
 * normal end and a failed start both come through onRunEnded, which starts the second run or emits
 * finished.
 */
#include "page_scan.h"

#include "pelmar/scanner/scan_exit.h"

namespace pelmar::console {

PageScan::PageScan(QObject* parent) : QObject(parent) {}

PageScan::~PageScan() {
    if (process_) {
        // The program deletes its half-written page when it is stopped.
        process_->disconnect(this);
        process_->terminate();
        // Allows three seconds for an orderly stop, then kills the process and waits at most one
        // more second.
        if (!process_->waitForFinished(3000))
            process_->kill();
        process_->waitForFinished(1000);
    }
}

bool PageScan::start(const std::filesystem::path& program) {
    if (process_)
        return false;
    program_ = program;
    choosing_ = true;
    run("/72");
    return true;
}

void PageScan::run(const char* argument) {
    process_ = new QProcess(this);
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    process_->setStandardInputFile(QProcess::nullDevice());
    connect(process_, &QProcess::finished, this, &PageScan::onRunEnded);
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A process that never started emits no finished signal, so that case is routed by hand as
        // a crash, which maps to ScannerError.
        if (error == QProcess::FailedToStart)
            onRunEnded(-1, QProcess::CrashExit);
    });
    process_->start(QString::fromStdString(program_.string()), {QString::fromLatin1(argument)});
}

void PageScan::onRunEnded(int exitCode, QProcess::ExitStatus status) {
    QProcess* ended = process_;
    if (!ended)
        return;
    // Clearing process_ first lets run() create the next process and makes busy() false. Together
    // with the null check above, a second call for the same run is dropped.
    process_ = nullptr;
    ended->disconnect(this);
    // Only the program's first line: it says why in one line, anything more is not ours.
    QString errorLine =
        QString::fromUtf8(ended->readAllStandardError()).section(QLatin1Char('\n'), 0, 0);
    ended->deleteLater();
    // A crashed run reports ScannerError whatever exit code it had.
    int code = status == QProcess::NormalExit ? exitCode
                                              : static_cast<int>(scanner::ScanExit::ScannerError);
    if (choosing_ && code == static_cast<int>(scanner::ScanExit::Written)) {
        choosing_ = false;
        run("/71");
        return;
    }
    emit finished(code, errorLine);
}

}  // namespace pelmar::console
