// The engine host of the console: every call from the engine thread becomes a queued signal
// to the UI thread, data copied. Trace lines are gathered and handed over in batches, so a
// burst of them never floods the UI thread's queue.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <mutex>

#include "pelmar/engine/engine_host.h"
#include "pelmar/engine/transmitter.h"

namespace pelmar::console {

class ConsoleHost : public QObject, public engine::EngineHost {
    Q_OBJECT
  public:
    // The journal writer runs on the engine thread, so a record is kept even when the window
    // closes before the signal arrives.
    using JournalWriter = std::function<void(const engine::SessionReport&)>;
    explicit ConsoleHost(JournalWriter journal, QObject* parent = nullptr);

    void showStatus(std::string_view text, engine::StatusColour colour, bool transient) override;
    void trace(std::string_view lines) override;
    void playSound(std::string_view fileName) override;
    void ring(int count) override;
    void callerIdentified(std::string_view text) override;
    void clearSessionFields() override;
    void answeringPeriodEnded() override;
    void appendJournal(const engine::SessionReport& report) override;
    void previewStrip(int pageIndex, int stripIndex, int rowsFilled,
                      std::span<const uint8_t> grey) override;
    void sessionEnded(int code) override;

    // The transmitter's fields (quality, speed, remote identity, page).
    void showField(engine::TransmitField which, std::string_view text);
    // A received document stored in "InBox" (from the session on the engine thread).
    void documentReceived(const std::string& path);
    // Identification at program start has ended.
    void identificationEnded(bool ok);
    // The line's notifications, from whichever thread the line reports on.
    void lineNotification(int code);

  signals:
    void statusShown(const QString& text, bool red, bool transient);
    void traceArrived(const QString& lines);
    void soundAsked(const QString& fileName);
    void rang(int count);
    void callerShown(const QString& text);
    void sessionFieldsCleared();
    void answeringEnded();
    // negotiated: the call got past its first exchange of frames (the remote answered
    // with its identity, or pages went either way).
    void journalWritten(int kind, int outcome, int pages, bool negotiated);
    void stripArrived(int pageIndex, int stripIndex, int rowsFilled, const QByteArray& grey);
    void sessionFinished(int code);
    void fieldShown(int which, const QString& text);
    void received(const QString& path);
    void identified(bool ok);
    // A notification of the telephony line (600 ring, 777 line lost), from its watcher thread.
    void lineNotified(int code);

  private:
    void flushTrace();

    JournalWriter journal_;
    std::mutex traceMutex_;
    QString pendingTrace_;
    bool flushQueued_ = false;
};

}  // namespace pelmar::console
