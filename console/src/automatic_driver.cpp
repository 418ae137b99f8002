/*
 * Implements the AutomaticHost calls the automatic modes make. Each session (answering, serial
 * wait, scheduled fax) is handed to SessionControl to run on the engine, and after its body
 * returns a queued call tells the modes that it ended and whether the host reported a journal
 * record in the meantime. A delivery cycle runs in a DeliveryRun whose ConsoleDeliveryContext
 * sends window actions back to the driver's thread as queued calls, and tick() removes a finished
 * run before ticking the modes. The host's ring signal feeds the modes and also stamps the time
 * that idleSerialWait() uses to spot abandoned calls.
 */
#include "automatic_driver.h"

#include <QMetaObject>
#include <future>

#include "pelmar/console/session_settings.h"
#include "pelmar/engine/engine.h"
#include "pelmar/engine/fax_receiver.h"
#include "pelmar/engine/transmitter.h"

namespace pelmar::console {

namespace {

// A delivery cycle that outlives this is asked to stop.
constexpr std::chrono::minutes kDeliveryTimeLimit{20};
// Rings further apart than this belong to another call.
constexpr std::chrono::seconds kAbandonedCallGap{8};

// Takes the length from the view, which need not end in a null character.
QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What a delivery cycle reaches of the console, from its worker thread.
class ConsoleDeliveryContext final : public DeliveryContext {
  public:
    // Owned by the driver through delivery_, which the driver's destructor resets, so these
    // references outlive any cycle using them.
    ConsoleDeliveryContext(AutomaticDriver& driver, SessionControl& sessions, ConsoleHost& host,
                           const Settings& settings)
        : driver_(driver), sessions_(sessions), host_(host), settings_(settings) {}

    // The cycle runs on a worker thread, so the line is closed by a queued call on the driver's
    // thread.
    void releaseLine() override {
        QMetaObject::invokeMethod(
            &driver_, [d = &driver_] { d->closeLine(); }, Qt::QueuedConnection);
    }
    // Claims the line without touching it.
    bool takeLine() override { return true; }  // the modes reopen and check it afterwards
    // Blocks the cycle's worker thread until the engine session has finished and reported whether
    // the fax was sent.
    bool sendFax(const std::string& path, const std::string& number) override {
        // A fax going out is shown as a scheduled one is; the window goes back to the tray
        // after the cycle.
        QMetaObject::invokeMethod(
            &driver_, [d = &driver_] { d->showWindow(); }, Qt::QueuedConnection);
        // Shared, so the session and this thread hold the same promise however the runner copies
        // the lambda.
        auto done = std::make_shared<std::promise<bool>>();
        std::future<bool> sent = done->get_future();
        engine::TransmitJob job;
        job.document = path;
        job.number = number;
        job.numberSource = engine::NumberSource::untrusted;
        engine::TransmitConfig config = transmitConfigOf(settings_);
        ConsoleHost* host = &host_;
        bool started = sessions_.run([host, job, config, done](engine::Engine& e) mutable {
            bool ok = false;
            // A failed modem start leaves ok false, but the promise is still fulfilled, so the
            // waiting thread wakes.
            if (e.initModem({})) {
                engine::Transmitter transmitter(e, *host, std::move(job), std::move(config));
                transmitter.TransmitFax(engine::TransmitMode::dial);
                ok = transmitter.outcome() == engine::TransmitOutcome::sent;
            }
            done->set_value(ok);
        });
        // When the session was refused, the short circuit skips get() on a promise that nothing
        // would ever fulfil.
        return started && sent.get();
    }
    void showNumber(const std::string& number) override {
        // Copied into a QString before queueing, because the caller's string need not outlive this
        // call.
        QString text = QString::fromStdString(number);
        QMetaObject::invokeMethod(
            &driver_, [d = &driver_, text] { d->showNumberNow(text); }, Qt::QueuedConnection);
    }
    // Never reports expiry itself.
    bool expired() const override { return false; }

  private:
    AutomaticDriver& driver_;
    SessionControl& sessions_;
    ConsoleHost& host_;
    const Settings& settings_;
};

}  // namespace

AutomaticDriver::AutomaticDriver(const Settings& settings, SessionControl& sessions,
                                 ConsoleHost& host, AutomaticPanel panel, QObject* parent)
    : QObject(parent),
      settings_(settings),
      sessions_(sessions),
      host_(host),
      panel_(std::move(panel)),
      store_(settings.installFolder()) {
    // The modes use this driver as their host and the store built from the install folder, which
    // is constructed before modes_.
    modes_ = std::make_unique<AutomaticModes>(settings_, store_, *this, processClock());
    connect(&host_, &ConsoleHost::journalWritten, this, [this] { ++journalRecords_; });
    connect(&host_, &ConsoleHost::rang, this,
            [this] { lastRing_ = std::chrono::steady_clock::now(); });
    // Rings come from the line watcher's thread through the host's signal, queued to this one.
    connect(&host_, &ConsoleHost::lineNotified, this, [this](int code) {
        // Only the ring notification reaches the modes; other line codes are ignored.
        if (code == line::kRingNotification)
            modes_->ring();
    });
}

AutomaticDriver::~AutomaticDriver() {
    // Ends the delivery run inside the body, while every other member still exists.
    delivery_.reset();
}

void AutomaticDriver::tick() {
    // A finished run is removed before the modes tick, so they hear deliveryEnded first. The
    // window returns to the tray only if it was there when the cycle began and a backToTray
    // callback is set.
    if (delivery_ && delivery_->finished()) {
        delivery_.reset();
        modes_->deliveryEnded();
        if (trayBeforeDelivery_ && panel_.backToTray)
            panel_.backToTray();
    }
    modes_->tick();
}

void AutomaticDriver::start() {
    modes_->start();
    // The first tick lets the modes act at once instead of after the first clock second.
    modes_->tick();
}

bool AutomaticDriver::modemBusy() const {
    return sessions_.busy();
}

bool AutomaticDriver::idleSerialWait() const {
    // Rings that stopped before the set ring were a caller who gave up: the wait is idle again.
    return sessions_.idleSerialWait() ||
           (sessions_.waitingOnSerialPort() && lastRing_ &&
            std::chrono::steady_clock::now() - *lastRing_ > kAbandonedCallGap);
}

void AutomaticDriver::endIdleWait() {
    sessions_.yieldWait();
}

bool AutomaticDriver::openLine() {
    line::LineAccess& line = sessions_.line();
    // Any earlier open is closed first, and calls are accepted before the line is opened again.
    line.closeLine();
    line.setAcceptCalls(true);
    return line.openLine(settings_.get(setting::TAPIDevice)).ok();
}

void AutomaticDriver::closeLine() {
    sessions_.line().closeLine();
}

bool AutomaticDriver::runSession(std::function<void(engine::Engine&)> session) {
    // Reset before the session starts, so sessionEnded reports only records written during this
    // session.
    journalRecords_ = 0;
    // Guarded pointer: if the driver is gone when the queued call runs, nothing is reported.
    QPointer<AutomaticDriver> self(this);
    return sessions_.run([self, session = std::move(session)](engine::Engine& e) {
        session(e);
        // Queued behind every signal the session sent, its journal record included.
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    self->modes_->sessionEnded(self->journalRecords_ > 0);
            },
            Qt::QueuedConnection);
    });
}

bool AutomaticDriver::receiveWith(engine::InitOptions options) {
    ConsoleHost* host = &host_;
    // The settings are read here on the driver's thread and copied into the session.
    engine::ReceiveSettings receive = receiveSettingsOf(settings_);
    return runSession([host, options, receive](engine::Engine& e) {
        // If the modem does not start, nothing is received, but runSession still reports the end.
        if (!e.initModem(options))
            return;
        engine::FaxReceiver receiver(e, *host, receive);
        receiver.receiveFax(engine::ReceiveMode::answer);
        for (const engine::ReceivedFile& file : receiver.receivedFiles())
            host->documentReceived(file.path.string());
    });
}

bool AutomaticDriver::startAnswer() {
    engine::InitOptions options;
    // Answers at once, while startSerialWait sets waitForCalls instead.
    options.answerNow = true;
    return receiveWith(options);
}

bool AutomaticDriver::startSerialWait() {
    engine::InitOptions options;
    options.waitForCalls = true;
    return receiveWith(options);
}

bool AutomaticDriver::startFaxTask(const TaskCall& call) {
    engine::TransmitJob job;
    job.document = call.task.documentPath;
    job.number = call.number;
    job.numberSource = engine::NumberSource::untrusted;
    // No speed limit for the task becomes 0.
    job.recipientRateLimit = call.speedLimit.value_or(0);
    job.recipientName = call.task.name;
    panel_.showNumber(QString::fromStdString(call.number));
    engine::TransmitConfig config = transmitConfigOf(settings_);
    ConsoleHost* host = &host_;
    // Engine field updates are forwarded to the host's field display.
    config.showField = [host](engine::TransmitField which, std::string_view text) {
        host->showField(which, text);
    };
    return runSession([host, job, config](engine::Engine& e) mutable {
        engine::InitOptions options;
        options.waitForCalls = true;
        if (!e.initModem(options))
            return;
        engine::Transmitter transmitter(e, *host, std::move(job), std::move(config));
        transmitter.TransmitFax(engine::TransmitMode::dial);
    });
}

bool AutomaticDriver::startVoiceTask(const TaskCall&) {
    // Always refuses, so no voice task starts.
    return false;  // voice calls come with the voice functions
}

bool AutomaticDriver::startDeliveryCycle() {
    std::shared_ptr<DeliveryCycle> cycle = registeredDeliveryCycle();
    // Without a registered cycle nothing changes and the modes are told no.
    if (!cycle)
        return false;
    // The tray state is noted before the cycle shows the window; with no inTray callback it counts
    // as not in the tray.
    trayBeforeDelivery_ = panel_.inTray && panel_.inTray();
    delivery_ = std::make_unique<DeliveryRun>(
        cycle, std::make_unique<ConsoleDeliveryContext>(*this, sessions_, host_, settings_),
        processClock(), kDeliveryTimeLimit);
    return true;
}

void AutomaticDriver::showStatus(std::string_view text, bool red) {
    // This and the following methods pass the modes' requests straight to the window's callbacks.
    panel_.status(qText(text), red);
}

void AutomaticDriver::playSound(std::string_view fileName) {
    panel_.sound(qText(fileName));
}

void AutomaticDriver::showWindow() {
    panel_.showWindow();
}

void AutomaticDriver::trayMessage(std::string_view text) {
    panel_.trayMessage(qText(text));
}

void AutomaticDriver::setSendingLamp(bool on) {
    panel_.sendingLamp(on);
}

void AutomaticDriver::lampsOff() {
    panel_.lampsOff();
}

void AutomaticDriver::answeringEnded() {
    panel_.answeringEnded();
}

void AutomaticDriver::showNumberNow(const QString& number) {
    panel_.showNumber(number);
}

}  // namespace pelmar::console
