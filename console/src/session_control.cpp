/*
 * Ties the console to the fax engine. It owns the line access object, the engine that uses it, and
 * the thread that runs one session at a time. Each session entry point refuses while the thread is
 * busy, gives the engine fresh settings from Settings, then starts a lambda on the thread. The
 * lambdas hold a ConsoleHost pointer and report results back through it from the engine thread.
 */
#include "session_control.h"

#include "pelmar/console/session_settings.h"
#include "pelmar/line/telephony_services.h"

namespace pelmar::console {

namespace {

// The telephony shim's line devices are the modems the user configured.
line::LineAccessConfig lineConfigOf(const Settings& settings) {
    line::LineAccessConfig config;
    config.lineDevices = line::configuredLineDevices(settings.config());
    return config;
}

}  // namespace

SessionControl::SessionControl(const Settings& settings, ConsoleHost& host)
    : settings_(settings), host_(host), line_(lineConfigOf(settings)) {
    // A plain pointer to the host is captured, so the host must outlive the line object's
    // notifications.
    ConsoleHost* notified = &host_;
    line_.setNotify([notified](int code) { notified->lineNotification(code); });
    // The engine is built on line_ after line_ exists, and the thread only after the engine it
    // runs.
    engine_ = std::make_unique<engine::Engine>(host_, line_, engineSettings());
    thread_ = std::make_unique<engine::EngineThread>(*engine_);
}

SessionControl::~SessionControl() {
    // The running session is stopped and awaited first. The thread object is then released before
    // the engine member it runs is destroyed.
    stopAndWait();
    thread_.reset();
}

void SessionControl::stopAndWait() {
    thread_->stop();
    thread_->waitIdle();
}

Status SessionControl::openLine() {
    // While a session runs, the line belongs to it, so neither open nor close touches it; an
    // already open line counts as success.
    if (thread_->busy())
        return Status::failure("a session holds the line");
    if (line_.isLineOpen())
        return Status::success();
    return line_.openLine(engineSettings().lineDevice);
}

void SessionControl::closeLine() {
    if (!thread_->busy())
        line_.closeLine();
}

bool SessionControl::sessionActive() const {
    const engine::EngineState& state = engine_->state();
    // The engine's own flags are included, so a session still initialising, sending or receiving
    // counts as active as well as a busy thread.
    return state.initialising || state.sending || state.receiving || thread_->busy();
}

bool SessionControl::waitingOnSerialPort() const {
    return engine_->state().waitingForCalls && engine_->settings().serialMode;
}

bool SessionControl::idleSerialWait() const {
    const engine::EngineState& state = engine_->state();
    // The receiver counts as receiving for the whole wait; no ring yet means no call yet.
    return waitingOnSerialPort() && state.ringCount == 0;
}

bool SessionControl::run(std::function<void(engine::Engine&)> session) {
    if (thread_->busy())
        return false;
    // Settings are read again before every run, so changes made since the last session take
    // effect.
    engine_->setSettings(engineSettings());
    return thread_->start(std::move(session));
}

engine::EngineSettings SessionControl::engineSettings() const {
    engine::EngineSettings s = engine::readEngineSettings(settings_);
    s.english = settings_.english();
    // The protocol window always has the trace; whether it is shown is the window's business.
    s.showTrace = true;
    return s;
}

engine::TransmitConfig SessionControl::transmitConfig() const {
    engine::TransmitConfig config = transmitConfigOf(settings_);
    ConsoleHost* host = &host_;
    config.showField = [host](engine::TransmitField which, std::string_view text) {
        host->showField(which, text);
    };
    return config;
}

engine::ReceiveSettings SessionControl::receiveSettings() const {
    return receiveSettingsOf(settings_);
}

bool SessionControl::identify() {
    if (thread_->busy())
        return false;
    engine_->setSettings(engineSettings());
    ConsoleHost* host = &host_;
    // Set before the thread starts, so it is true from the moment the call returns. It is cleared
    // on the engine thread once identification ends, or here if the start fails.
    identifying_ = true;
    bool started = thread_->start([this, host](engine::Engine& e) {
        bool ok = e.identifyAtProgramStart();
        identifying_ = false;
        host->identificationEnded(ok);
    });
    if (!started)
        identifying_ = false;
    return started;
}

bool SessionControl::send(engine::TransmitJob job, engine::TransmitMode mode) {
    if (thread_->busy())
        return false;
    engine_->setSettings(engineSettings());
    ConsoleHost* host = &host_;
    auto config = transmitConfig();
    return thread_->start(
        [host, job = std::move(job), config = std::move(config), mode](engine::Engine& e) mutable {
            engine::InitOptions options;
            // Manual sending waits a shorter time for the carrier; if the modem fails to
            // initialise, nothing is sent.
            options.shortCarrierWait = mode == engine::TransmitMode::manual;
            if (!e.initModem(options))
                return;
            engine::Transmitter transmitter(e, *host, std::move(job), std::move(config));
            transmitter.TransmitFax(mode);
        });
}

bool SessionControl::receive() {
    if (thread_->busy())
        return false;
    engine_->setSettings(engineSettings());
    ConsoleHost* host = &host_;
    auto settings = receiveSettings();
    return thread_->start([host, settings = std::move(settings)](engine::Engine& e) {
        if (!e.initModem({}))
            return;
        engine::FaxReceiver receiver(e, *host, settings);
        receiver.receiveFax(engine::ReceiveMode::answer);
        // The host hears of each received file only after receiveFax has returned, in the
        // receiver's order.
        for (const engine::ReceivedFile& file : receiver.receivedFiles())
            host->documentReceived(file.path.string());
    });
}

bool SessionControl::modemInformation() {
    if (thread_->busy())
        return false;
    engine_->setSettings(engineSettings());
    return thread_->start([](engine::Engine& e) {
        engine::InitOptions options;
        // Initialises the modem only to query its information; no fax session follows.
        options.modemInformation = true;
        e.initModem(options);
    });
}

}  // namespace pelmar::console
