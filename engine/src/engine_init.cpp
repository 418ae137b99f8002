// Opening the port and initialising the modem for a session.
#include <string>

#include "pelmar/engine/engine.h"
#include "pelmar/line/port_lock.h"

namespace pelmar::engine {
namespace {

// The flow-control text of "AT&D2...S7=n", chosen by family and voice command set.
std::string flowControlText(const ModemProfile& p) {
    int f = p.family;
    bool hash = p.hashCommandSet;
    if ((f == 1 && hash && !p.variant) || ((f < 4 || f > 6) && !hash) || (f == 3 && hash))
        return "&K3S7=";
    if (hash)
        return "&H1S7=";
    if ((f == 5 || f == 6) && !hash)
        return "&H3S7=";
    if (f == 4)
        return "\\Q3S7=";
    return "S7=";
}

}  // namespace

void Engine::status(StatusText text, StatusColour colour, std::string_view suffix) {
    host_.showStatus(std::string(statusText(text, settings_.english)) + std::string(suffix), colour,
                     colour == StatusColour::red);
}

void Engine::sound(std::string_view fileName) {
    if (settings_.playSound)
        host_.playSound(fileName);
}

void Engine::closePort() {
    line_.closeLine();
    state_.portOpen = false;
}

// Every failure after the port opened ends the session and frees the port.
bool Engine::failSession() {
    if (state_.portOpen)
        endSession(state_.cancel ? kEndSilent : kEndAbnormal);
    else
        closePort();
    state_.initialising = false;
    return false;
}

bool Engine::openPort(const InitOptions& options) {
    const EngineSettings& s = settings_;
    if (s.serialMode) {
        // Looks at the lock files only: opening a port another program holds could drop its call.
        if (auto holder = line::portLockHolder(s.portDevice, line_.config().lockFolders)) {
            lastError_ =
                describe(FailureDetail{FailureKind::portInUse, s.portDevice.string(), 0, *holder},
                         s.english);
            status(StatusText::commPortError, StatusColour::red);
            return false;
        }
    } else if (!options.answerNow && !(line_.isLineOpen() && !options.waitForCalls)) {
        if (!line_.isLineOpen()) {
            if (Status opened = line_.openLine(s.lineDevice); !opened) {
                lastError_ = describe(opened, s.english);
                line_.closeLine();
                status(StatusText::tapiError, StatusColour::red);
                return false;
            }
        }
    }
    state_.cancel = false;
    state_.yieldWait = false;
    wake_.clear();
    state_.initialising = true;
    state_.savedOptions = options;
    if (!options.identifyOnly) {
        if (s.serialMode)
            status(StatusText::initializingComm, StatusColour::normal,
                   s.portName.empty() ? "COMM" + std::to_string(s.comPort) : s.portName);
        else
            status(StatusText::initializingTapi, StatusColour::normal);
        if (!options.voiceSession || options.waitForCalls)
            sound("Bell.wav");
        traceText(sessionStartLines(
            traceClock_(), s.english,
            state_.profile.deviceName.empty() ? s.deviceName : state_.profile.deviceName,
            state_.profile.family));
    }
    if (s.serialMode) {
        if (Status opened = line_.openComm(s.portDevice); !opened) {
            lastError_ = describe(opened, s.english);
            state_.initialising = false;
            status(StatusText::commPortError, StatusColour::red);
            return false;
        }
    } else {
        if (!line_.connect() || !line_.setSpeed(line::SerialPort::kOpenSpeed)) {
            lastError_ = s.english ? "the line device gave no data channel"
                                   : "линейное устройство не дало канала данных";
            line_.closeLine();
            state_.initialising = false;
            status(StatusText::tapiError, StatusColour::red);
            return false;
        }
    }
    state_.portOpen = true;
    host_.showStatus("", StatusColour::normal, false);
    for (int i = 0; i < 3; ++i)
        state_.retriesLeft[i] = s.connectTries[i];
    state_.sending = false;
    state_.receiving = false;
    state_.hdlcCarrierOn = false;
    state_.sessionEnding = false;
    state_.callerIdentityExpected = false;
    state_.dtmfCollection = false;
    state_.dtmfDigits.clear();
    state_.faxToneSeen = false;
    state_.busyToneSeen = false;
    state_.session = {};
    return true;
}

bool Engine::initModem(const InitOptions& options) {
    lastError_.clear();
    modemSilent_ = false;
    if (!state_.portOpen && !openPort(options))
        return false;
    if (options.openOnly) {
        state_.initialising = false;
        return true;
    }
    const EngineSettings& s = settings_;

    // A modem answers its reset within a second or two. One that said nothing to it gets a
    // short second chance (its stored profile may keep it quiet until Q0 V1), so a port with no
    // modem behind it is given up within a few seconds.
    sendModemCommand(s.resetCommand, options.identifyOnly);
    bool resetAnswered = waitModemReply(fixedWait(3000), options.identifyOnly);
    sendModemCommand("ATQ0V1E0X4");
    bool answered = waitModemReply(fixedWait(resetAnswered ? 5000 : 2000));
    if (!answered && !resetAnswered) {
        // Silence to both commands: there is no working modem behind the port.
        if (!state_.cancel) {
            std::string device = s.portDevice.string();
            lastError_ = s.english ? "the modem does not answer on " + device
                                   : "модем не отвечает на " + device;
            modemSilent_ = true;
        }
        return failSession();
    }

    if (options.modemInformation) {
        listModemInfo();
        endSession(kEndSilentInformation);
        return true;
    }
    if (options.identifyOnly) {
        if (!identifyModem() || !detectVoiceCommandSet())
            return failSession();
    }

    ModemProfile& p = state_.profile;
    state_.faxOnly = false;
    if (p.voiceCapable) {
        p.voiceUsable = s.useVoiceForAnswering;
    } else {
        p.hashCommandSet = false;
        p.voiceUsable = false;
        state_.faxOnly = true;
    }
    if (options.identifyOnly) {
        state_.initialising = false;
        return true;
    }

    // S7 is how long the modem waits for the far end to answer; 0 keeps the modem's own.
    int s7 = options.shortCarrierWait ? 10 : s.hangUpIn;
    std::string flowControl = flowControlText(p);
    if (s7 > 0)
        flowControl += std::to_string(s7);
    else
        flowControl.erase(flowControl.size() - std::string_view("S7=").size());
    sendModemCommand("AT&D2" + flowControl);
    if (!waitModemReply(fixedWait(5000)))
        return failSession();

    InfoReply classes = readInfoReply("AT+FCLASS=?");
    if (classes.cancelled)
        return failSession();
    p.faxClass = offersClass1(classes.text) ? '1' : '0';
    if (p.faxClass == '0') {
        status(StatusText::unknownFaxClass, StatusColour::red);
        endSession(kEndAbnormal);
        state_.initialising = false;
        return false;
    }
    if (!offersVoiceClass(classes.text) && !p.hashCommandSet) {
        p.voiceUsable = false;
        p.voiceCapable = false;
    }
    sendModemCommand(std::string("AT+FCLASS=") + p.faxClass);
    if (!waitModemReply(fixedWait(5000)))
        return failSession();

    InfoReply rates = readInfoReply("AT+FTM=?");
    if (rates.cancelled)
        return failSession();
    // A modem that refuses the question has told no rates: its text is not a list of them.
    p.bestFaxRate = bestFaxRateOf(rates.failed() ? std::string_view() : rates.text);

    // Answering set-up. A voice modem in use answers through the voice initialisation; a serial
    // modem without voice is told to answer by itself after "WaitCalls" rings, also when the
    // engine waits for calls (the receiver then sends no "ATA").
    if (options.answerNow || options.waitForCalls || options.voiceSession) {
        if (options.voiceSession && state_.faxOnly) {
            state_.waitingForCalls = false;
            return failSession();
        }
        bool wantsVoice = p.voiceUsable || (options.voiceSession && p.voiceCapable);
        if (wantsVoice) {
            // Without a voice initialisation a voice session cannot go on; answering falls
            // back to fax.
            if (voiceInitialiser_ ? !voiceInitialiser_(*this) : options.voiceSession)
                return failSession();
        }
        if ((!wantsVoice || !voiceInitialiser_) && s.serialMode && !options.voiceSession) {
            sendModemCommand("ATS0=" + std::to_string(s.waitCalls));
            waitModemReply(fixedWait(10000));
        }
    }
    // Automatic-answer mode is on exactly when waiting for calls was asked.
    state_.waitingForCalls = options.waitForCalls;

    state_.initialising = false;
    state_.numberField.clear();
    return true;
}

bool Engine::identifyAtProgramStart() {
    InitOptions options;
    options.identifyOnly = true;
    bool identified = initModem(options);
    if (state_.portOpen) {
        sendModemCommand("ATZ", true);
        waitModemReply(fixedWait(1000), true);
        closePort();
    }
    state_.initialising = false;
    return identified;
}

}  // namespace pelmar::engine
