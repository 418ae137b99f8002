/*
 * Emulates a voice modem on a pty for a program: it reads the program's bytes, runs AT command
 * lines, and exchanges audio blocks with a Switchboard that carries the call. Input goes poll() →
 * takeInput() → commandByte(), transmitByte() or receiveByte() by mode_, and lines go runLine() →
 * runCommand() → runBasic() or runExtended(). transmit() and receive() handle one block of audio
 * each way, and blockDone() feeds silent blocks when no transmit() ran since the last one. ring(),
 * answered(), connected() and the other call methods report the call's progress. Class 1 fax calls
 * are handed to SpanDSP's T.31 engine: while faxActive_ is set, input and audio go to it, and its
 * output and line requests come back through faxOutput() and faxControl().
 */
#include "voice_modem.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "spandsp_api.h"
#include "vline_log.h"
#include "wav_file.h"

namespace vline {

namespace {

// DLE shields codes inside voice data; ETX ends playback after the buffer drains, CAN aborts it;
// XON and XOFF are flow control written to the program.
constexpr uint8_t kDle = 0x10, kEtx = 0x03, kCan = 0x18, kXon = 0x11, kXoff = 0x13;
constexpr size_t kReadChunk = 512;
// Characters past 256 are dropped until the CR ends the line.
constexpr size_t kMaxCommandLine = 256;
constexpr int kToneLevelDbm0 = -10;

// Returns len, telling T.31 all bytes were taken, even when faxOutput() drops them.
int faxAtOutput(at_state_t*, void* user, const uint8_t* buf, size_t len) {
    static_cast<VoiceModem*>(user)->faxOutput(buf, len);
    return static_cast<int>(len);
}

int faxModemControl(t31_state_t*, void* user, int op, const char* num) {
    return static_cast<VoiceModem*>(user)->faxControl(op, num);
}

// Line codes 4, 6, 7 and 13 are speakerphone: the microphone sound is played to the line and line
// audio is kept for the speaker file.
bool isSpeakerphoneCode(int code) {
    return code == 4 || code == 6 || code == 7 || code == 13;
}

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

VoiceModem::VoiceModem(Switchboard& board, VoiceModemSettings settings)
    : board_(board), settings_(std::move(settings)), port_(settings_.linkPath) {
    events_ = std::make_unique<VoiceEventDetector>(settings_.tones);
    resetState();
    // Without an open port no fax engine starts, and poll() then does nothing.
    if (port_.ok())
        startFax();
}

VoiceModem::~VoiceModem() {
    stopFax();
    // The speaker file is written once, here, from all audio heard on speakerphone.
    if (!settings_.speakerPath.empty() && !writeWav16(settings_.speakerPath, speakerHeard_))
        logLine(label() + ": the speaker's sound could not be written to " + settings_.speakerPath);
}

bool VoiceModem::onSpeakerphone() const {
    // A fax call never counts as speakerphone, whatever the line code.
    return offHook_ && !faxActive_ && isSpeakerphoneCode(lineCode_);
}

void VoiceModem::startFax() {
    t31_ = t31_init(nullptr, faxAtOutput, this, faxModemControl, this, nullptr, nullptr);
    if (t31_)
        t31_set_transmit_on_idle(t31_, 1);
}

void VoiceModem::stopFax() {
    if (!t31_)
        return;
    // SpanDSP 0.0.6 leaks the receive queue t31_init made.
    if (t31_->rx_queue)
        queue_free(t31_->rx_queue);
    // Nulled so that t31_free does not reach the queue just freed.
    t31_->rx_queue = nullptr;
    t31_free(t31_);
    t31_ = nullptr;
}

void VoiceModem::resetState() {
    echo_ = true;
    verbose_ = true;
    quiet_ = false;
    fclass_ = 0;
    sregs_.fill(0);
    // S3 carriage return 13, S4 line feed 10, S5 backspace 8, S6 and S7 wait times; S0 stays 0, so
    // ring() does not answer by itself.
    sregs_[3] = 13;
    sregs_[4] = 10;
    sregs_[5] = 8;
    sregs_[6] = 2;
    sregs_[7] = 50;
    callerIdOn_ = false;
    lineCode_ = 0;
    compression_ = nullptr;
    // The codec starts as the preset's first compression, or linear8 when it lists none.
    codec_ = settings_.preset.compressions.empty() ? VoiceCodec::linear8
                                                   : settings_.preset.compressions.front().codec;
    silenceIntervalMs_ = 5000;
    mode_ = Mode::command;
    line_.clear();
    pendingCommands_.clear();
    toneSamples_.clear();
    toneReplyDue_ = false;
}

// ---- output to the program ----

void VoiceModem::out(const std::string& text) {
    // Output is dropped while no program holds the port, so nothing piles up for the next one.
    if (programPresent_)
        port_.write({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

void VoiceModem::reply(const std::string& word) {
    if (quiet_)
        return;
    // Verbose wraps the word in CR LF; otherwise "CONNECT" goes out as "1\r", and a word without a
    // code, such as "VCON", goes out as text with CR.
    if (verbose_) {
        out("\r\n" + word + "\r\n");
        return;
    }
    static const std::pair<const char*, const char*> codes[] = {
        {"OK", "0"},    {"CONNECT", "1"},     {"RING", "2"}, {"NO CARRIER", "3"},
        {"ERROR", "4"}, {"NO DIALTONE", "6"}, {"BUSY", "7"}, {"NO ANSWER", "8"}};
    for (const auto& [name, code] : codes)
        if (word == name) {
            out(std::string(code) + "\r");
            return;
        }
    out(word + "\r");
}

void VoiceModem::info(const std::string& text) {
    infoLines({text});
}

// Information text: each line ends with CR LF, the first preceded by CR LF in verbose mode.
void VoiceModem::infoLines(const std::vector<std::string>& lines) {
    std::string text = verbose_ ? "\r\n" : "";
    for (const std::string& line : lines)
        text += line + "\r\n";
    out(text);
}

void VoiceModem::sendEvent(char code) {
    // An event is DLE and its code, e.g. 0x10 'u' for an underrun.
    const uint8_t event[2] = {kDle, static_cast<uint8_t>(code)};
    if (programPresent_)
        port_.write(event);
}

void VoiceModem::sendShielded(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> shielded;
    shielded.reserve(bytes.size() + 8);
    // Each DLE is doubled so data is not read as an event: 10 41 goes out as 10 10 41.
    for (uint8_t b : bytes) {
        shielded.push_back(b);
        if (b == kDle)
            shielded.push_back(kDle);
    }
    port_.write(shielded);
}

// ---- input from the program ----

void VoiceModem::poll() {
    if (!t31_)
        return;
    // Set by answered(), connected() and the other call methods while fax is active, and handed to
    // T.31 here at the next poll.
    if (faxCallEvent_ >= 0) {
        int event = faxCallEvent_;
        faxCallEvent_ = -1;
        t31_call_event(t31_, event);
    }
    // Reading also goes on while no program is present, so the first read that is not closed marks
    // a program as arrived.
    while (readingInput() || !programPresent_) {
        size_t room = kReadChunk;
        // In transmit mode only what still fits in the play buffer is read: with 4096 bytes and
        // 3900 buffered, 196; the rest waits in the pty.
        if (mode_ == Mode::transmit)
            room = std::min(room, settings_.bufferBytes - playBuffer_.size());
        PtyPort::ReadResult result = port_.read(input_, room);
        if (result == PtyPort::ReadResult::closed) {
            if (programPresent_)
                programLeft();
            break;
        }
        programPresent_ = true;
        if (result == PtyPort::ReadResult::nothing)
            break;
        takeInput(input_.data(), input_.size());
    }
    if (programPresent_)
        port_.flush();
}

void VoiceModem::takeInput(const uint8_t* bytes, size_t len) {
    for (size_t i = 0; i < len; ++i) {
        // Fax may start halfway through a chunk (a line that handToFax() takes); the rest of the
        // chunk then goes to T.31 in one piece.
        if (faxActive_) {
            t31_at_rx(t31_, reinterpret_cast<const char*>(bytes + i), static_cast<int>(len - i));
            return;
        }
        switch (mode_) {
            case Mode::command:
                // While tones play or their OK is due, commands are held; transmit() replays them
                // after that OK.
                if (!toneSamples_.empty() || toneReplyDue_)
                    pendingCommands_ += static_cast<char>(bytes[i]);
                else
                    commandByte(bytes[i]);
                break;
            case Mode::transmit:
                transmitByte(bytes[i]);
                break;
            case Mode::receive:
                receiveByte(bytes[i], bytes + i + 1, len - i - 1);
                // Once receiveByte() ends reception, the rest of the chunk is run as commands
                // directly.
                if (mode_ == Mode::command) {
                    // What follows the end of reception is commands again.
                    for (size_t j = i + 1; j < len; ++j)
                        commandByte(bytes[j]);
                    return;
                }
                break;
        }
    }
}

void VoiceModem::commandByte(uint8_t byte) {
    // Each byte is echoed, CR and backspace included, except DLE.
    if (echo_ && byte != kDle)
        out(std::string(1, static_cast<char>(byte)));
    if (byte == '\n')
        return;
    if (byte == '\b' || byte == 0x7F) {
        if (!line_.empty())
            line_.pop_back();
        return;
    }
    if (byte != '\r') {
        if (line_.size() < kMaxCommandLine)
            line_ += static_cast<char>(byte);
        return;
    }
    // line_ is emptied before the line runs, since running it may feed held commands back through
    // commandByte().
    std::string line = std::move(line_);
    line_.clear();
    // Anything before "AT" is noise (the tail of a voice data stream, a stray "!").
    std::string up = upper(line);
    // Searching the upper-cased copy finds "at" too; "xyzATH" runs "ATH".
    size_t at = up.find("AT");
    if (at == std::string::npos)
        return;
    runLine(line.substr(at));
}

void VoiceModem::runLine(const std::string& line) {
    std::optional<std::vector<AtCommand>> commands = parseAtLine(line);
    // A malformed line runs none of its commands.
    if (!commands) {
        reply("ERROR");
        return;
    }
    // Class 1 calls and commands belong to T.31.
    if (fclass_ == 1)
        for (const AtCommand& cmd : *commands)
            if (cmd.kind == AtCommand::Kind::dial ||
                (cmd.kind == AtCommand::Kind::basic && cmd.name == "A") ||
                (cmd.kind == AtCommand::Kind::extended && cmd.name.rfind("+F", 0) == 0 &&
                 cmd.name != "+FCLASS")) {
                handToFax(line);
                // A question or setting outside a call leaves this interpreter in charge, so
                // that a program may still switch to voice (+FCLASS=8) after asking the
                // fax rates.
                bool call = std::any_of(commands->begin(), commands->end(), [](const AtCommand& c) {
                    return c.kind == AtCommand::Kind::dial ||
                           (c.kind == AtCommand::Kind::basic && c.name == "A");
                });
                // E.g. "AT+FTM=?" outside a call is answered by T.31, and the next line comes back
                // here.
                if (!call && !inCall_ && !offHook_ && !ringing_)
                    faxActive_ = false;
                return;
            }
    // A deferred command answers later (CONNECT, VCON, or OK after tones); the rest of the line is
    // dropped and no OK follows.
    bool deferred = false;
    for (const AtCommand& cmd : *commands) {
        // The first failure answers ERROR; commands before it in the line stay done.
        if (!runCommand(cmd, deferred)) {
            reply("ERROR");
            return;
        }
        if (deferred)
            return;
    }
    reply("OK");
}

bool VoiceModem::runCommand(const AtCommand& cmd, bool& deferred) {
    using Kind = AtCommand::Kind;
    using Form = AtCommand::Form;
    switch (cmd.kind) {
        case Kind::sRegister:
            if (cmd.form == Form::query) {
                char text[8];
                // Three digits: an S0 of 2 reads "002".
                std::snprintf(text, sizeof text, "%03d", sregs_[static_cast<size_t>(cmd.number)]);
                info(text);
            } else {
                sregs_[static_cast<size_t>(cmd.number)] = std::stoi(cmd.value);
            }
            return true;
        case Kind::dial:
            if (fclass_ != 8)
                return false;
            return dialVoice(cmd.value, deferred);
        case Kind::basic:
            return runBasic(cmd, deferred);
        case Kind::extended:
            return runExtended(cmd, deferred);
    }
    return false;
}

bool VoiceModem::runBasic(const AtCommand& cmd, bool& deferred) {
    // A missing number counts as 0: "ATE" is E0.
    int n = cmd.number < 0 ? 0 : cmd.number;
    const std::string& name = cmd.name;
    if (name == "E")
        echo_ = n != 0;
    else if (name == "V")
        verbose_ = n != 0;
    else if (name == "Q")
        quiet_ = n != 0;
    else if (name == "Z" || name == "&F") {
        if (offHook_)
            hangUpLine();
        resetState();
    } else if (name == "I") {
        // ATI0 to ATI7 answer from the preset's info texts.
        if (n > 7)
            return false;
        info(settings_.preset.info[static_cast<size_t>(n)]);
    } else if (name == "H") {
        if (offHook_ || ringing_)
            hangUpLine();
    } else if (name == "A") {
        if (fclass_ != 8)
            return false;
        return answerCall(deferred);
    } else if (name == "X" || name == "&D" || name == "&K" || name == "&H" || name == "\\Q" ||
               name == "&R" || name == "&I" || name == "L" || name == "M" || name == "&C" ||
               name == "&S" || name == "\\N" || name == "%C" || name == "&B") {
        // Accepted as a real modem does; they change nothing on a pty.
    } else {
        return false;
    }
    return true;
}

bool VoiceModem::runExtended(const AtCommand& cmd, bool& deferred) {
    using Form = AtCommand::Form;
    const bool hashSet = settings_.preset.commandSet == VoiceCommandSet::hash;
    std::string name = cmd.name;
    // family is the leading sign and base the rest: "#VTS" gives '#' and "VTS".
    const char family = name[0];
    std::string base = name.substr(1);
    // The other set's voice commands are unknown to this modem.
    bool voiceCommand = base.size() > 1 && base[0] == 'V';
    // A '+' modem refuses '#' commands except #MFR; a '#' modem refuses +V commands.
    if (family == '#' && !hashSet && base != "MFR")
        return false;
    if (family == '+' && hashSet && voiceCommand)
        return false;
    std::optional<int> value;
    // value is set only for an all-digit set form, from its first six digits: "1234567" gives
    // 123456.
    if (cmd.form == Form::set && !cmd.value.empty() &&
        std::all_of(cmd.value.begin(), cmd.value.end(),
                    [](char c) { return c >= '0' && c <= '9'; }))
        value = std::stoi(cmd.value.substr(0, 6));

    if (name == "+FCLASS") {
        if (cmd.form == Form::test)
            info("0,1,8");
        else if (cmd.form == Form::query)
            info(std::to_string(fclass_));
        else if (value && (*value == 0 || *value == 1 || *value == 8))
            fclass_ = *value;
        else
            return false;
        // A "#" modem keeps +FCLASS for fax only.
        return !(hashSet && value == 8);
    }
    if (name == "#CLS") {
        if (cmd.form == Form::test)
            info("0,1,8");
        else if (cmd.form == Form::query)
            info(std::to_string(fclass_));
        else if (value && (*value == 0 || *value == 1 || *value == 8))
            fclass_ = *value;
        else
            return false;
        return true;
    }
    if (name == "#MFR" || name == "+GMI") {
        info(settings_.preset.maker);
        return true;
    }
    // #BDR is accepted in any form and changes nothing.
    if (name == "#BDR")
        return true;
    if (name == "+VCID" || name == "#CID") {
        if (cmd.form == Form::query)
            info(callerIdOn_ ? "1" : "0");
        else if (cmd.form == Form::test)
            info("(0-2)");
        else if (value && *value <= 2)
            callerIdOn_ = *value != 0;
        else
            return false;
        return true;
    }
    // Everything below is voice mode only.
    if (fclass_ != 8)
        return false;
    if (base == "VLS") {
        if (cmd.form == Form::test) {
            info(settings_.preset.lineCodes);
            return true;
        }
        if (cmd.form == Form::query) {
            info(std::to_string(lineCode_));
            return true;
        }
        if (!value)
            return false;
        return selectLine(*value);
    }
    if (base == "VSM") {
        if (cmd.form == Form::test) {
            std::vector<std::string> lines;
            for (const VoiceCompression& c : settings_.preset.compressions)
                lines.push_back(std::to_string(c.method) + ",\"" + c.description + "\"," +
                                std::to_string(c.bits) + ",0,(8000),(0),(0)");
            infoLines(lines);
            return true;
        }
        if (cmd.form == Form::query) {
            // "method,8000", or "0,8000" before any +VSM.
            info(compression_ ? std::to_string(compression_->method) + ",8000" : "0,8000");
            return true;
        }
        return selectCompression(cmd.value);
    }
    if (name == "#VBS") {
        // An absent value compares unequal to 4 and 8, so anything else answers ERROR.
        if (value == 4)
            codec_ = settings_.preset.bits4;
        else if (value == 8)
            codec_ = settings_.preset.bits8;
        else
            return false;
        return true;
    }
    if (base == "VTX" || base == "VRX") {
        // Only the action form works; CONNECT is the reply, so no OK follows.
        if (cmd.form != Form::action)
            return false;
        deferred = true;
        return startData(base == "VTX" ? Mode::transmit : Mode::receive);
    }
    if (base == "VTS") {
        if (cmd.form != Form::set)
            return false;
        // A '#' set counts tone length in 100 ms units, a '+' set in 10 ms: [700,700,3] lasts 300
        // ms or 30 ms.
        if (!playTones(cmd.value, hashSet ? 100 : 10))
            return false;
        deferred = true;
        return true;
    }
    if (base == "VSD") {
        std::optional<std::vector<int>> v = numberList(cmd.value);
        if (cmd.form != Form::set || !v || v->empty() || v->size() > 2)
            return false;
        // Only the second number is used, in 0.1 s units: +VSD=128,50 sets 5000 ms; one number is
        // accepted and changes nothing.
        if (v->size() == 2)
            silenceIntervalMs_ = (*v)[1] * 100;
        return true;
    }
    if (base == "VGR" || base == "VGT" || base == "VGM" || base == "VGS" || base == "VSP" ||
        base == "VDX" || base == "VRA" || base == "VRN" || base == "SPK" || base == "VIT" ||
        base == "VSS" || base == "VSR" || base == "VDT") {
        // These settings are only logged; queries and tests answer 0.
        if (cmd.form == Form::set)
            logLine(label() + ": " + name + "=" + cmd.value);
        else if (cmd.form == Form::query || cmd.form == Form::test)
            info("0");
        return true;
    }
    return false;
}

bool VoiceModem::selectLine(int code) {
    if (code == 0) {
        // The telephone line, on hook: a call in progress ends, a ringing one goes on ringing
        // (a "#" program selects the line, then answers with ATA).
        if (offHook_)
            hangUpLine();
        lineCode_ = 0;
        return true;
    }
    // The code must appear in the text that +VLS=? reports.
    if (settings_.preset.lineCodes.find(std::to_string(code)) == std::string::npos)
        return false;
    lineCode_ = code;
    // Codes 1, 2 and the speakerphone codes take the line off hook; other listed codes only set
    // lineCode_.
    if (code == 1 || code == 2 || isSpeakerphoneCode(code)) {
        if (!offHook_) {
            offHook_ = true;
            board_.answer(*this);  // takes a ringing call, or goes off hook alone
        }
    }
    return true;
}

bool VoiceModem::selectCompression(const std::string& value) {
    std::optional<std::vector<int>> numbers = numberList(value);
    if (!numbers || numbers->empty())
        return false;
    // A rate, when given, must be 8000: "130,8000" passes, "130,7200" fails.
    if (numbers->size() >= 2 && (*numbers)[1] != 8000)
        return false;
    const VoiceCompression* c = compressionByMethod(settings_.preset, (*numbers)[0]);
    if (!c)
        return false;
    compression_ = c;
    codec_ = c->codec;
    return true;
}

// "[f1,f2,d]" in the set's units, or DTMF keys ("1", "1,2,#").
bool VoiceModem::playTones(const std::string& value, int unitMs) {
    std::vector<int16_t> samples;
    if (!value.empty() && value.front() == '[') {
        std::optional<std::vector<int>> v = numberList(value);
        if (!v || v->size() != 3 || (*v)[0] > 4000 || (*v)[1] > 4000 || (*v)[2] > 500)
            return false;
        // The length in samples: 3 units of 100 ms is 300 ms, 2400 samples at 8000 samples/s.
        int count = (*v)[2] * unitMs * kSampleRate / 1000;
        tone_gen_descriptor_t desc;
        // Equal frequencies make a single tone: the second is set to 0 with level 0.
        int f1 = (*v)[0], f2 = (*v)[1] == f1 ? 0 : (*v)[1];
        make_tone_gen_descriptor(&desc, f1, kToneLevelDbm0, f2, f2 ? kToneLevelDbm0 : 0,
                                 (*v)[2] * unitMs, 0, 0, 0, 0);
        tone_gen_state_t* gen = tone_gen_init(nullptr, &desc);
        samples.resize(static_cast<size_t>(count));
        int n = tone_gen(gen, samples.data(), count);
        samples.resize(static_cast<size_t>(std::max(0, n)));
        tone_gen_free(gen);
    } else {
        std::string keys;
        // Commas only separate keys: "1,2,#" plays "12#".
        for (char c : value)
            if (c != ',')
                keys += c;
        if (keys.empty() || keys.find_first_not_of("0123456789*#ABCD") != std::string::npos)
            return false;
        dtmf_tx_state_t* tx = dtmf_tx_init(nullptr);
        dtmf_tx_put(tx, keys.c_str(), -1);
        std::vector<int16_t> chunk(kBlockSamples);
        // Blocks are taken until the generator has no samples left.
        for (;;) {
            int n = dtmf_tx(tx, chunk.data(), kBlockSamples);
            if (n <= 0)
                break;
            samples.insert(samples.end(), chunk.begin(), chunk.begin() + n);
        }
        dtmf_tx_free(tx);
    }
    // Appended, so several +VTS commands queue; transmit() sends the OK once all have played.
    toneSamples_.insert(toneSamples_.end(), samples.begin(), samples.end());
    toneReplyDue_ = true;
    return true;
}

bool VoiceModem::startData(Mode mode) {
    mode_ = mode;
    dle_ = false;
    playBuffer_.clear();
    playSamples_.clear();
    playStarted_ = playEnding_ = dry_ = xoff_ = false;
    overrunning_ = false;
    // Fresh coders each time, so no IMA header or coder state carries over from an earlier stream.
    decoder_ = std::make_unique<VoiceDecoder>(codec_);
    encoder_ = std::make_unique<VoiceEncoder>(codec_);
    // Ring-back is reported only on a call this modem dialled for voice.
    events_->restart(silenceIntervalMs_, dial_ == Dial::voice);
    connectedAt_ = std::chrono::steady_clock::now();
    reply("CONNECT");
    return true;
}

bool VoiceModem::answerCall(bool& deferred) {
    // ATA with no ringing call answers ERROR.
    if (!ringing_)
        return false;
    offHook_ = true;
    if (lineCode_ == 0)
        lineCode_ = 1;
    board_.answer(*this);
    // answered() sends VCON only while this is set.
    answerPending_ = true;
    deferred = true;  // VCON once the exchange has put the call through
    return true;
}

bool VoiceModem::dialVoice(const std::string& digits, bool& deferred) {
    // Dialling is refused during a call or while one rings.
    if (inCall_ || ringing_)
        return false;
    offHook_ = true;
    dial_ = Dial::voice;
    if (lineCode_ == 0)
        lineCode_ = 1;
    board_.dial(*this, digits);
    deferred = true;
    // With vconAtDial, VCON comes at once; otherwise connected() sends it.
    if (settings_.vconAtDial)
        reply("VCON");
    return true;
}

// ---- voice data ----

void VoiceModem::transmitByte(uint8_t byte) {
    // DLE DLE is a data byte 0x10; DLE ETX ends after the buffer drains; DLE CAN empties the
    // buffer and ends at once.
    if (dle_) {
        dle_ = false;
        if (byte == kDle) {
            playBuffer_.push_back(kDle);
        } else if (byte == kEtx) {
            playEnding_ = true;  // played out, then the result
        } else if (byte == kCan) {
            endTransmit(true);
        }
        // Other shielded codes mean nothing while playing.
    } else if (byte == kDle) {
        dle_ = true;
        // A lone DLE is not data, so the buffer checks below are skipped.
        return;
    } else if (!playEnding_) {
        playBuffer_.push_back(byte);
    } else {
        // Bytes after DLE ETX are commands (typed while the end plays out).
        pendingCommands_ += static_cast<char>(byte);
        return;
    }
    // Playing starts once half the buffer is filled (or the stream is complete), as a modem
    // does, so a program writing at the line's rate does not run dry at once.
    if (playBuffer_.size() >= settings_.bufferBytes / 2)
        startPlaying();
    if (!xoff_ && playBuffer_.size() >= settings_.bufferBytes * 3 / 4) {
        xoff_ = true;
        const uint8_t x = kXoff;
        port_.write({&x, 1});
    }
}

void VoiceModem::startPlaying() {
    if (playStarted_)
        return;
    playStarted_ = true;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - connectedAt_);
    logLine(label() + ": play starts " + std::to_string(waited.count()) + " ms after CONNECT");
}

void VoiceModem::endTransmit(bool aborted) {
    mode_ = Mode::command;
    if (xoff_) {
        xoff_ = false;
        const uint8_t x = kXon;
        port_.write({&x, 1});
    }
    playBuffer_.clear();
    playSamples_.clear();
    if (underruns_)
        logLine(label() + ": " + std::to_string(underruns_) + " underruns while playing");
    // A '#' modem answers VCON after a normal end and OK after an abort; a '+' modem answers OK.
    reply(settings_.preset.commandSet == VoiceCommandSet::hash && !aborted ? "VCON" : "OK");
    // Commands typed after DLE ETX run now that the mode is command again.
    std::string rest = std::move(pendingCommands_);
    pendingCommands_.clear();
    for (char c : rest)
        commandByte(static_cast<uint8_t>(c));
}

void VoiceModem::receiveByte(uint8_t byte, const uint8_t*, size_t) {
    if (settings_.preset.commandSet == VoiceCommandSet::hash) {
        // Any byte ends reception; a program writes one DLE.
        endReceive();
        return;
    }
    if (dle_) {
        dle_ = false;
        if (byte == '!' || byte == kCan)
            endReceive();
        return;
    }
    // A DLE is remembered, and the next byte, '!' or CAN, ends reception.
    dle_ = byte == kDle;
}

void VoiceModem::endReceive() {
    mode_ = Mode::command;
    if (overruns_)
        logLine(label() + ": " + std::to_string(overruns_) + " blocks not read in time");
    // DLE ETX closes the recorded stream before the result.
    const uint8_t end[2] = {kDle, kEtx};
    port_.write(end);
    reply(settings_.preset.commandSet == VoiceCommandSet::hash ? "VCON" : "OK");
}

void VoiceModem::blockDone() {
    // transmit() sets hadAudio_; when none ran since the last call, silent blocks keep tones,
    // playback and event detection moving.
    if (!hadAudio_) {
        std::array<int16_t, kBlockSamples> played{}, heard{};
        transmit(played);
        receive(heard);
    }
    hadAudio_ = false;
}

void VoiceModem::transmit(std::span<int16_t> outBlock) {
    hadAudio_ = true;
    std::fill(outBlock.begin(), outBlock.end(), 0);
    if (faxActive_) {
        int n = t31_tx(t31_, outBlock.data(), static_cast<int>(outBlock.size()));
        // Samples T.31 did not fill stay silent.
        std::fill(outBlock.begin() + std::max(0, n), outBlock.end(), 0);
        return;
    }
    // Queued tones come before speakerphone and playback.
    if (!toneSamples_.empty()) {
        size_t n = std::min(outBlock.size(), toneSamples_.size());
        std::copy_n(toneSamples_.begin(), n, outBlock.begin());
        toneSamples_.erase(toneSamples_.begin(), toneSamples_.begin() + static_cast<long>(n));
        return;
    }
    // The block after the last tone sample sends OK and replays held commands, then goes on below.
    if (toneReplyDue_) {
        toneReplyDue_ = false;
        reply("OK");
        std::string rest = std::move(pendingCommands_);
        pendingCommands_.clear();
        for (char c : rest)
            commandByte(static_cast<uint8_t>(c));
    }
    if (mode_ == Mode::command && onSpeakerphone()) {
        const auto& mic = settings_.microphone;
        // Once the microphone sound is used up, blocks stay silent.
        size_t n = std::min(outBlock.size(), mic.size() - std::min(mic.size(), microphoneAt_));
        std::copy_n(mic.begin() + static_cast<long>(microphoneAt_), n, outBlock.begin());
        microphoneAt_ += n;
        return;
    }
    if (mode_ != Mode::transmit)
        return;
    // After DLE ETX play starts even with less than half a buffer.
    if (playEnding_)
        startPlaying();
    if (!playStarted_)
        return;
    // Decode as much as one block needs; the buffer is what the program sent ahead.
    std::vector<uint8_t> chunk;
    // Only 16 bytes are decoded at a time, until one block's samples are ready, so little is
    // decoded ahead.
    while (playSamples_.size() < outBlock.size() && !playBuffer_.empty()) {
        size_t take = std::min<size_t>(playBuffer_.size(), 16);
        chunk.assign(playBuffer_.begin(), playBuffer_.begin() + static_cast<long>(take));
        playBuffer_.erase(playBuffer_.begin(), playBuffer_.begin() + static_cast<long>(take));
        decoder_->decode(chunk, playSamples_);
    }
    size_t n = std::min(outBlock.size(), playSamples_.size());
    std::copy_n(playSamples_.begin(), n, outBlock.begin());
    playSamples_.erase(playSamples_.begin(), playSamples_.begin() + static_cast<long>(n));
    // One 'u' per dry spell: dry_ is cleared only by a full block.
    if (n < outBlock.size() && !playEnding_ && playStarted_) {
        // The program did not keep the buffer filled: the line hears a gap.
        if (!dry_) {
            ++underruns_;
            sendEvent('u');
        }
        dry_ = true;
    } else if (n == outBlock.size()) {
        dry_ = false;
    }
    // XON once the buffer drains to a quarter.
    if (xoff_ && playBuffer_.size() <= settings_.bufferBytes / 4) {
        xoff_ = false;
        const uint8_t x = kXon;
        port_.write({&x, 1});
    }
    if (playEnding_ && playBuffer_.empty() && playSamples_.empty())
        endTransmit(false);
}

void VoiceModem::receive(std::span<const int16_t> in) {
    if (faxActive_) {
        t31_rx(t31_, const_cast<int16_t*>(in.data()), static_cast<int>(in.size()));
        return;
    }
    // Speakerphone audio is kept in every mode.
    if (onSpeakerphone())
        speakerHeard_.insert(speakerHeard_.end(), in.begin(), in.end());
    // Events and recording run only in data modes.
    if (mode_ == Mode::command)
        return;
    std::string events;
    events_->hear(in, events);
    if (mode_ == Mode::receive) {
        std::vector<uint8_t> coded;
        encoder_->encode(in, coded);
        // A program that does not read loses what does not fit in about a second.
        if (port_.pendingOutput() > static_cast<size_t>(bytesPerSecond(codec_))) {
            ++overruns_;
            if (!overrunning_)
                sendEvent('o');
            overrunning_ = true;
        } else {
            overrunning_ = false;
            sendShielded(coded);
        }
    }
    // Events follow the block's audio on the port.
    for (char e : events)
        sendEvent(e);
}

// ---- the call ----

void VoiceModem::ring(int ring) {
    ringing_ = true;
    if (faxActive_) {
        if (ring == 1) {
            // The first ring starts a new call in T.31: its ring count and caller info are reset.
            t31_->at_state.rings_indicated = 0;
            at_reset_call_info(&t31_->at_state);
        }
        t31_call_event(t31_, AT_CALL_EVENT_ALERTING);
        return;
    }
    if (mode_ == Mode::command)
        reply("RING");
    else
        sendEvent('R');
    // Auto-answer in voice class: S0=2 answers at the second ring.
    if (mode_ == Mode::command && sregs_[0] > 0 && ring >= sregs_[0] && fclass_ == 8) {
        bool deferred = false;
        answerCall(deferred);
    }
}

void VoiceModem::callerId(const CallerInfo& info) {
    if (!callerIdOn_ || mode_ != Mode::command)
        return;
    std::string text = "\r\nDATE = " + info.date + "\r\nTIME = " + info.time +
                       "\r\nNMBR = " + (info.number.empty() ? std::string("P") : info.number) +
                       "\r\n";
    if (!info.name.empty())
        text += "NAME = " + info.name + "\r\n";
    out(text);
}

void VoiceModem::ringingStopped() {
    ringing_ = false;
}

void VoiceModem::answered() {
    ringing_ = false;
    inCall_ = true;
    if (faxActive_) {
        faxCallEvent_ = AT_CALL_EVENT_ANSWERED;
        return;
    }
    if (answerPending_ && mode_ == Mode::command)
        reply("VCON");
    answerPending_ = false;
}

void VoiceModem::connected() {
    inCall_ = true;
    if (faxActive_) {
        faxCallEvent_ = AT_CALL_EVENT_CONNECTED;
        return;
    }
    if (dial_ == Dial::voice && !settings_.vconAtDial && mode_ == Mode::command)
        reply("VCON");
    dial_ = Dial::none;
}

void VoiceModem::busy() {
    if (faxActive_) {
        faxCallEvent_ = AT_CALL_EVENT_BUSY;
        return;
    }
    dial_ = Dial::none;
    offHook_ = false;
    if (mode_ == Mode::command)
        reply("BUSY");
}

void VoiceModem::noAnswer() {
    if (faxActive_) {
        faxCallEvent_ = AT_CALL_EVENT_NO_ANSWER;
        return;
    }
    dial_ = Dial::none;
    offHook_ = false;
    // Unlike busy() and noDialTone(), this also ends the call on the switchboard.
    board_.hangUp(*this);
    if (mode_ == Mode::command)
        reply("NO ANSWER");
}

void VoiceModem::noDialTone() {
    if (faxActive_) {
        faxCallEvent_ = AT_CALL_EVENT_NO_DIALTONE;
        return;
    }
    dial_ = Dial::none;
    offHook_ = false;
    if (mode_ == Mode::command)
        reply("NO DIALTONE");
}

// In voice mode the modem stays off hook: the program hears the exchange's tone (DLE b) and
// hangs up itself, as with a real line.
void VoiceModem::farEndHungUp() {
    inCall_ = false;
    ringing_ = false;
    if (faxActive_)
        faxCallEvent_ = AT_CALL_EVENT_HANGUP;
}

void VoiceModem::hangUpLine() {
    offHook_ = false;
    ringing_ = false;
    inCall_ = false;
    dial_ = Dial::none;
    answerPending_ = false;
    lineCode_ = 0;
    board_.hangUp(*this);
}

void VoiceModem::programLeft() {
    // Closing the port drops DTR: the call ends and the modem starts afresh.
    programPresent_ = false;
    port_.discardOutput();
    // A program that leaves mid-call or mid-fax ends the call.
    if (offHook_ || inCall_ || faxActive_)
        hangUpLine();
    faxActive_ = false;
    holdingFax_ = false;
    stopFax();
    // A fresh T.31, so no fax state passes to the next program.
    startFax();
    resetState();
}

// ---- fax on the same modem ----

void VoiceModem::handToFax(const std::string& line) {
    faxActive_ = true;
    // faxQuiet_ hides T.31's answer to the setup line, which copies E and V; the program sees only
    // the answer to its own line.
    faxQuiet_ = true;
    std::string setup =
        std::string("ATE") + (echo_ ? "1" : "0") + "V" + (verbose_ ? "1" : "0") + "+FCLASS=1\r";
    t31_at_rx(t31_, setup.c_str(), static_cast<int>(setup.size()));
    faxQuiet_ = false;
    if (ringing_)
        t31_call_event(t31_, AT_CALL_EVENT_ALERTING);
    std::string text = line + "\r";
    t31_at_rx(t31_, text.c_str(), static_cast<int>(text.size()));
}

void VoiceModem::faxOutput(const uint8_t* bytes, size_t len) {
    if (!faxQuiet_ && programPresent_)
        port_.write({bytes, len});
}

int VoiceModem::faxControl(int op, const char* num) {
    switch (op) {
        case AT_MODEM_CONTROL_CALL:
            // A call request without a number is ignored.
            if (!num)
                break;
            if (inCall_) {
                // Originating on a call already connected (the voice call goes on as fax).
                faxCallEvent_ = AT_CALL_EVENT_CONNECTED;
            } else {
                offHook_ = true;
                board_.dial(*this, num);
            }
            break;
        case AT_MODEM_CONTROL_ANSWER:
            if (inCall_)
                faxCallEvent_ = AT_CALL_EVENT_ANSWERED;
            else {
                offHook_ = true;
                board_.answer(*this);
            }
            break;
        case AT_MODEM_CONTROL_HANGUP:
        case AT_MODEM_CONTROL_ONHOOK:
            hangUpLine();
            // A hold from AT_MODEM_CONTROL_CTS is released so the program may write again.
            if (holdingFax_) {
                holdingFax_ = false;
                const uint8_t x = kXon;
                port_.write({&x, 1});
            }
            // Back to this modem's own interpreter, in fax class.
            faxActive_ = false;
            // After a fax call the modem stays in class 1.
            fclass_ = 1;
            break;
        case AT_MODEM_CONTROL_CTS:
            // A null argument asks to hold the program (XOFF), any other to release it (XON); each
            // is written only when the state changes.
            if (num == nullptr) {
                if (!holdingFax_) {
                    holdingFax_ = true;
                    const uint8_t x = kXoff;
                    port_.write({&x, 1});
                }
            } else if (holdingFax_) {
                holdingFax_ = false;
                const uint8_t x = kXon;
                port_.write({&x, 1});
            }
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace vline
