/*
 * Turns each engine callback into a Qt signal that carries copies of its data, and cleans outside
 * text on the way. Most calls emit at once. Trace text is instead gathered under a mutex and
 * handed on by a single queued flushTrace call, so any number of trace calls between two flushes
 * reach listeners as one traceArrived batch. The journal writer given at construction runs
 * synchronously inside appendJournal, before the signal is emitted.
 */
#include "console_host.h"

#include <QMetaObject>

namespace pelmar::console {

namespace {

// Text from outside reaches the UI as plain text: control characters other than line ends
// are dropped (remote identities and caller numbers are cleaned by the engine already).
QString plain(std::string_view text) {
    QString out = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // QChar::Other_Control covers the C0 and C1 control codes, so tabs and carriage returns go as
    // well and only '\n' survives: "A\tB\r\n" becomes "AB\n".
    out.removeIf([](QChar c) { return c.category() == QChar::Other_Control && c != u'\n'; });
    return out;
}

}  // namespace

ConsoleHost::ConsoleHost(JournalWriter journal, QObject* parent)
    : QObject(parent), journal_(std::move(journal)) {}

void ConsoleHost::showStatus(std::string_view text, engine::StatusColour colour, bool transient) {
    emit statusShown(plain(text), colour == engine::StatusColour::red, transient);
}

void ConsoleHost::trace(std::string_view lines) {
    QString text = QString::fromUtf8(lines.data(), static_cast<qsizetype>(lines.size()));
    // Carriage returns are dropped so that "\r\n" line ends from the engine arrive as plain "\n".
    text.remove(u'\r');
    std::lock_guard lock(traceMutex_);
    pendingTrace_ += text;
    // A flush is already queued and has not yet swapped the buffer, so it will carry this text
    // too; a second queued call would only find the buffer empty.
    if (flushQueued_)
        return;
    flushQueued_ = true;
    // Queued, so flushTrace runs later in the event loop of the thread this object belongs to, not
    // on the calling thread.
    QMetaObject::invokeMethod(this, &ConsoleHost::flushTrace, Qt::QueuedConnection);
}

void ConsoleHost::flushTrace() {
    QString batch;
    {
        std::lock_guard lock(traceMutex_);
        // The swap and the flag reset happen under the same lock, so a trace call arriving after
        // this point sees no flush pending and queues a new one, and no text is left waiting.
        batch.swap(pendingTrace_);
        flushQueued_ = false;
    }
    if (!batch.isEmpty())
        emit traceArrived(batch);
}

void ConsoleHost::playSound(std::string_view fileName) {
    emit soundAsked(plain(fileName));
}

void ConsoleHost::ring(int count) {
    emit rang(count);
}

void ConsoleHost::callerIdentified(std::string_view text) {
    emit callerShown(plain(text));
}

void ConsoleHost::clearSessionFields() {
    emit sessionFieldsCleared();
}

void ConsoleHost::answeringPeriodEnded() {
    emit answeringEnded();
}

void ConsoleHost::appendJournal(const engine::SessionReport& report) {
    // The writer runs first, on the caller's thread. A null writer is skipped, but the signal is
    // still emitted.
    if (journal_)
        journal_(report);
    // A message left by a caller is a call that came through, as much as a received fax.
    bool negotiated = report.kind == engine::SessionKind::faxReceived ||
                      report.kind == engine::SessionKind::voiceRecorded || report.pages > 0 ||
                      !report.remoteIdentity.empty();
    emit journalWritten(static_cast<int>(report.kind), static_cast<int>(report.outcome),
                        report.pages, negotiated);
}

void ConsoleHost::previewStrip(int pageIndex, int stripIndex, int rowsFilled,
                               std::span<const uint8_t> grey) {
    // QByteArray copies the bytes, so the span's memory may be released as soon as this returns.
    emit stripArrived(pageIndex, stripIndex, rowsFilled,
                      QByteArray(reinterpret_cast<const char*>(grey.data()),
                                 static_cast<qsizetype>(grey.size())));
}

void ConsoleHost::sessionEnded(int code) {
    emit sessionFinished(code);
}

void ConsoleHost::showField(engine::TransmitField which, std::string_view text) {
    emit fieldShown(static_cast<int>(which), plain(text));
}

void ConsoleHost::documentReceived(const std::string& path) {
    emit received(QString::fromStdString(path));
}

void ConsoleHost::identificationEnded(bool ok) {
    emit identified(ok);
}

void ConsoleHost::lineNotification(int code) {
    emit lineNotified(code);
}

}  // namespace pelmar::console
