// Identifying the modem: its family, voice abilities and voice command set.
#include <cstring>

#include "pelmar/engine/engine.h"

namespace pelmar::engine {
namespace {

bool has(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace

bool Engine::identifyModem() {
    // The name is cut at its first NUL byte. For example, "Modem\0xyz" becomes "Modem".
    std::string name = settings_.deviceName.substr(0, std::strlen(settings_.deviceName.c_str()));
    ModemProfile& p = state_.profile;
    // The profile starts from defaults and the family table, then each ATI reply may raise
    // voiceCapable or set the family. A cancelled read stops identification at once.
    p = ModemProfile{};
    p.deviceName = name;
    line_.commAction(line::kClearInput);
    applyFamilyTable(lowerCase(name), p);

    InfoReply i2 = readInfoReply("ATI2");
    if (i2.cancelled)
        return false;
    // The ATI2 check applies only when the family table already marked the modem as voice-capable.
    if (p.voiceCapable && has(lowerCase(i2.text), "smart link")) {
        p.family = 1;
        p.variant = true;
    }
    InfoReply i3 = readInfoReply("ATI3");
    if (i3.cancelled)
        return false;
    std::string reply = lowerCase(i3.text);
    if (has(reply, "voice"))
        p.voiceCapable = true;
    if (has(reply, "tms320"))
        p.family = 2;
    else if (has(reply, "lt ") || has(reply, "lucent "))
        p.family = 7;

    InfoReply i4 = readInfoReply("ATI4");
    if (i4.cancelled)
        return false;
    if (has(lowerCase(i4.text), "voice"))
        p.voiceCapable = true;
    // Any family found so far skips the ATI6 check.
    if (p.family >= 1)
        return true;

    InfoReply i6 = readInfoReply("ATI6");
    if (i6.cancelled)
        return false;
    reply = lowerCase(i6.text);
    // ATI6 sets family 1 only when " rev " and "rc" both appear, together with "33" or "56".
    if (has(reply, " rev ") && has(reply, "rc") && (has(reply, "33") || has(reply, "56"))) {
        p.family = 1;
        p.voiceCapable = true;
    }
    return true;
}

// The call probes for the "#" voice command set, puts the modem into voice class, and picks the
// voice line code. It returns false only when a read is cancelled.
bool Engine::detectVoiceCommandSet() {
    ModemProfile& p = state_.profile;
    if (p.voiceCapable && p.family != 4) {
        p.hashCommandSet = true;
        line_.commAction(line::kClearInput);
        InfoReply classes = readInfoReply("AT#CLS=?");
        if (classes.cancelled)
            return false;
        // An ERROR to AT#CLS=? turns the "#" set off and changes family 1 to 7. Acceptance changes
        // family 7 to 1.
        if (classes.failed()) {
            p.hashCommandSet = false;
            if (p.family == 1)
                p.family = 7;
        } else if (p.family == 7) {
            p.family = 1;
        }
    }
    if (p.hashCommandSet) {
        InfoReply maker = readInfoReply("AT#MFR?");
        if (maker.cancelled)
            return false;
        std::string text = lowerCase(maker.text);
        if (has(text, "pctel") || has(text, "zyxel")) {
            p.family = 3;
            p.voiceCapable = true;
        }
    }
    sendModemCommand(p.hashCommandSet ? "AT#CLS=8" : "AT+FCLASS=8", true);
    waitModemReply(fixedWait(1000), true);
    if (cancelled())
        return false;

    InfoReply lines = readInfoReply(p.hashCommandSet ? "AT#VLS=?" : "AT+VLS=?");
    if (lines.cancelled)
        return false;
    // The family decides the code first. Otherwise the AT+VLS=? text is searched for 13 before 6.
    // For example, "0,1,13" gives 13, and "0,1,6" gives 6.
    if (p.family >= 1 && p.family <= 3)
        p.voiceLineCode = 6;
    else if (p.family == 7)
        p.voiceLineCode = 7;
    else if (has(lines.text, "13,") || has(lines.text, ",13"))
        p.voiceLineCode = 13;
    else if (has(lines.text, ",6") || has(lines.text, "6,"))
        p.voiceLineCode = 6;
    else
        p.voiceLineCode = 4;
    return true;
}

// ATI0 to ATI7 are read one by one with their commands traced and paused listings continued. A
// cancel stops the listing.
void Engine::listModemInfo() {
    for (int i = 0; i <= 7; ++i) {
        if (readInfoReply("ATI" + std::to_string(i), true, true).cancelled)
            return;
    }
}

namespace {

// The first of two questions the modem answers with text: the fax identity commands first,
// the general ones (V.250) where those are not known.
std::string firstAnswered(Engine& engine, std::string_view primary, std::string_view fallback,
                          bool& cancelled) {
    // The fallback is asked only when the primary command is refused or gives no text.
    for (std::string_view command : {primary, fallback}) {
        InfoReply reply = engine.readInfoReply(command);
        if (reply.cancelled) {
            cancelled = true;
            return {};
        }
        if (std::string text = informationText(reply.text, !reply.failed()); !text.empty())
            return text;
    }
    return {};
}

}  // namespace

// The modem is identified first, and each later question is skipped once a read is cancelled. The
// modem is reset and the port closed in every case where it was open.
bool Engine::describeModem(ModemCapabilities& capabilities) {
    InitOptions options;
    options.identifyOnly = true;
    bool described = initModem(options);
    bool cancelled = false;
    if (described) {
        InfoReply identification = readInfoReply("ATI");
        cancelled = identification.cancelled;
        capabilities.identification =
            informationText(identification.text, !identification.failed());
        if (!cancelled)
            capabilities.manufacturer = firstAnswered(*this, "AT+FMI?", "AT+GMI", cancelled);
        if (!cancelled)
            capabilities.model = firstAnswered(*this, "AT+FMM?", "AT+GMM", cancelled);
        InfoReply classes;
        if (!cancelled) {
            classes = readInfoReply("AT+FCLASS=?");
            cancelled = classes.cancelled;
        }
        if (!cancelled && !classes.failed())
            capabilities.classes = classElements(informationText(classes.text, true));
        // The Class 1 rates are asked in Class 1, and the modem left in Class 0 after.
        if (!cancelled && offersClass1(classes.text)) {
            sendModemCommand("AT+FCLASS=1");
            // Class 1 rates are read only when the modem accepted AT+FCLASS=1 with OK. A refused
            // rate question leaves that list unset.
            if (waitModemReply(fixedWait(5000)) && lastResult_ == ResultWord::ok) {
                InfoReply send = readInfoReply("AT+FTM=?");
                InfoReply receive = send.cancelled ? InfoReply{} : readInfoReply("AT+FRM=?");
                cancelled = send.cancelled || receive.cancelled;
                if (!send.failed())
                    capabilities.transmitRates =
                        parseParameterList(informationText(send.text, true));
                if (!receive.failed())
                    capabilities.receiveRates =
                        parseParameterList(informationText(receive.text, true));
            }
            // The modem is returned to Class 0 even when Class 1 was not accepted, unless a read
            // was cancelled.
            if (!cancelled) {
                sendModemCommand("AT+FCLASS=0");
                waitModemReply(fixedWait(5000));
            }
        }
        described = !cancelled;
    }
    if (state_.portOpen) {
        sendModemCommand("ATZ", true);
        waitModemReply(fixedWait(1000), true);
        closePort();
    }
    // The initialising flag is cleared here too, because the port may already be closed by a
    // failed initModem.
    state_.initialising = false;
    return described;
}

}  // namespace pelmar::engine
