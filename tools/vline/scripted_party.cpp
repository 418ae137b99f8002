/*
 * Plays a scripted caller or answerer on the switchboard. parsePartyScript turns a
 * semicolon-separated text into steps, and the party runs them one at a time during a call.
 * transmit produces the current step's audio. receive counts call time, listens for keys and
 * watched tones, feeds any fax session and decides when the step is done, after which startStep
 * sets up the next one. Call time comes only from received blocks, so key and tone times follow
 * the line, not the wall clock. finish writes one result line and an optional recording, however
 * the call ends.
 */
#include "scripted_party.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "block_measure.h"
#include "result_line.h"
#include "spandsp_api.h"
#include "vline_log.h"
#include "wav_file.h"

namespace vline {

namespace {

// Each received block adds this many milliseconds of call time.
constexpr int kBlockMs = 20;
// wait-silence counts a block as quiet when its level is below this.
constexpr float kSilenceDbm0 = -45.0f;
// Tones always reported in the result line: the answering machine's beep and the
// caller-number request.
constexpr int kWatchedTones[] = {500, 700};

// The whole text must be a number: empty text fails, and so does text with something after the
// digits, such as "12ms".
bool number(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

// Always returns at least one part: empty text gives one empty string, and "a::b" gives a, an
// empty string and b.
std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(by, start);
        parts.push_back(text.substr(start, at == std::string::npos ? at : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

void keysCallback(void* user, const char* keys, int len) {
    static_cast<ScriptedParty*>(user)->onKeys(keys, len);
}

void faxEndCallback(t30_state_t*, void* user, int completion) {
    static_cast<ScriptedParty*>(user)->onFaxEnd(completion);
}

}  // namespace

// Each item is a verb, optionally followed by one argument after the first space. Empty items from
// doubled or trailing semicolons are skipped. A bad item fails the whole script and sets *error,
// so error must not be null. For example, "wait-tone 1100:500;hangup" gives a 500 ms wait for 1100
// Hz, then a hang-up.
std::optional<std::vector<PartyStep>> parsePartyScript(const std::string& text,
                                                       std::string* error) {
    std::vector<PartyStep> steps;
    for (const std::string& item : split(text, ';')) {
        if (item.empty())
            continue;
        size_t space = item.find(' ');
        std::string verb = item.substr(0, space);
        std::string arg = space == std::string::npos ? "" : item.substr(space + 1);
        PartyStep step;
        step.text = item;
        using Kind = PartyStep::Kind;
        bool ok = true;
        std::vector<std::string> parts = split(arg, ':');
        // These verbs take no argument, so "hangup now" is rejected.
        if (verb == "wait-answer" || verb == "hangup") {
            step.kind = verb == "hangup" ? Kind::hangup : Kind::waitAnswer;
            ok = arg.empty();
        } else if (verb == "wait-tone") {
            step.kind = Kind::waitTone;
            // 100 ms is the default tone length when only the frequency is given.
            step.ms = 100;
            ok = parts.size() <= 2 && number(parts[0], step.hz) && step.hz > 0 && step.hz < 4000 &&
                 (parts.size() < 2 || (number(parts[1], step.ms) && step.ms > 0));
        } else if (verb == "wait-silence" || verb == "pause" || verb == "silence" ||
                   verb == "cng") {
            step.kind = verb == "wait-silence" ? Kind::waitSilence
                        : verb == "cng"        ? Kind::cng
                        : verb == "pause"      ? Kind::pause
                                               : Kind::silence;
            // Zero is accepted, as in "pause 0".
            ok = number(arg, step.ms) && step.ms >= 0;
        } else if (verb == "play") {
            step.kind = Kind::play;
            std::string why;
            // The sound is loaded while parsing, so an unreadable file fails the script before any
            // call.
            std::optional<std::vector<int16_t>> sound = readWav16(arg, &why);
            if (!sound) {
                *error = "script step \"" + item + "\": " + why;
                return std::nullopt;
            }
            step.file = arg;
            step.samples = std::move(*sound);
        } else if (verb == "dtmf") {
            step.kind = Kind::dtmf;
            // The form is keys:on:off[:level]. Two parts, as in "12:100", are rejected; tone and
            // gap must each be at least 20 ms, and the level must lie between -50 and 0 dBm0.
            step.keys = parts[0];
            ok = !step.keys.empty() &&
                 step.keys.find_first_not_of("0123456789*#ABCD") == std::string::npos;
            if (ok && parts.size() >= 3)
                ok = number(parts[1], step.onMs) && number(parts[2], step.offMs) &&
                     step.onMs >= 20 && step.offMs >= 20;
            if (ok && parts.size() == 4)
                ok = number(parts[3], step.levelDbm0) && step.levelDbm0 <= 0 &&
                     step.levelDbm0 >= -50;
            ok = ok && (parts.size() == 1 || parts.size() == 3 || parts.size() == 4);
        } else if (verb == "fax-send" || verb == "fax-receive") {
            step.kind = verb == "fax-send" ? Kind::faxSend : Kind::faxReceive;
            step.file = arg;
            // Only a file to send is checked here; the receive file is not.
            if (step.kind == Kind::faxSend && access(arg.c_str(), R_OK) != 0) {
                *error = "script step \"" + item + "\": cannot read " + arg;
                return std::nullopt;
            }
            ok = !arg.empty();
        } else {
            *error = "unknown script step \"" + item + "\"";
            return std::nullopt;
        }
        if (!ok) {
            *error = "bad script step \"" + item + "\"";
            return std::nullopt;
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

// The watch list always holds the fixed tones plus each distinct wait-tone frequency, with no
// duplicates, so every awaited tone also appears in the result line.
ScriptedParty::ScriptedParty(Switchboard& board, PartySettings settings)
    : board_(board), settings_(std::move(settings)) {
    dtmfRx_ = dtmf_rx_init(nullptr, keysCallback, this);
    for (int hz : kWatchedTones)
        watches_.push_back({hz});
    for (const PartyStep& step : settings_.script)
        if (step.kind == PartyStep::Kind::waitTone &&
            std::none_of(watches_.begin(), watches_.end(),
                         [&step](const ToneWatch& w) { return w.hz == step.hz; }))
            watches_.push_back({step.hz});
}

ScriptedParty::~ScriptedParty() {
    // lineEnds writes a result if none has been written yet, so even a party destroyed mid-script
    // reports.
    lineEnds();
    dtmf_rx_free(dtmfRx_);
    if (dtmfTx_)
        dtmf_tx_free(dtmfTx_);
    if (cngTx_)
        modem_connect_tones_tx_free(cngTx_);
    if (fax_)
        fax_free(fax_);
}

std::string ScriptedParty::label() const {
    return "party " + (isCaller() ? settings_.dial + " caller" : settings_.number);
}

// When no caller number is set, the party presents its own number.
CallerInfo ScriptedParty::presentedIdentity() const {
    CallerInfo info;
    info.number = settings_.callerNumber ? *settings_.callerNumber : number();
    info.name = settings_.callerName;
    return info;
}

long ScriptedParty::callMs() const {
    return blocks_ * kBlockMs;
}

// Answers on the first ring at or beyond the set count; inCall_ stops it answering again on later
// rings.
void ScriptedParty::ring(int ring) {
    if (!isCaller() && !inCall_ && ring >= settings_.rings)
        board_.answer(*this);
}

// Call time and the script both start again from zero at each answer or connection.
void ScriptedParty::startCall() {
    inCall_ = true;
    blocks_ = 0;
    step_ = 0;
    startStep();
}

void ScriptedParty::answered() {
    startCall();
}
void ScriptedParty::connected() {
    startCall();
}

void ScriptedParty::busy() {
    finish("busy", "-");
}
void ScriptedParty::noAnswer() {
    finish("no-answer", "-");
}
void ScriptedParty::noDialTone() {
    finish("no-dialtone", "-");
}

// Ignored outside a call. A running fax session is terminated, and the status is ok only if the
// script had already run out.
void ScriptedParty::farEndHungUp() {
    if (!inCall_)
        return;
    inCall_ = false;
    if (fax_ && !faxCompletion_)
        t30_terminate(fax_get_t30_state(fax_));
    finish(scriptDone() ? "ok" : "far-hangup", "far");
}

// When the line ends mid-script the status is timeout; hung_up_by is far when no call is up.
void ScriptedParty::lineEnds() {
    if (!resultWritten_)
        finish(scriptDone() ? "ok" : "timeout", inCall_ ? "-" : "far");
}

// Each key gets its own call time in milliseconds, separated by spaces. Keys heard in blocks 5 and
// 9 are timed "100 180".
void ScriptedParty::onKeys(const char* keys, int len) {
    for (int i = 0; i < len; ++i) {
        keysHeard_ += keys[i];
        keyTimes_ += (keyTimes_.empty() ? "" : " ") + std::to_string(callMs());
    }
}

void ScriptedParty::onFaxEnd(int completion) {
    if (!faxCompletion_)
        faxCompletion_ = completion;
}

void ScriptedParty::startStep() {
    // The per-step counters are reset before the end-of-script check, so they are also cleared
    // once the script is through.
    stepStartMs_ = callMs();
    playAt_ = 0;
    quietMs_ = toneMs_ = 0;
    keysSent_ = false;
    if (scriptDone())
        return;
    PartyStep& step = settings_.script[step_];
    using Kind = PartyStep::Kind;
    switch (step.kind) {
        case Kind::dtmf:
            // Each step gets a fresh transmitter, so no keys from an earlier step are left queued.
            if (dtmfTx_)
                dtmf_tx_free(dtmfTx_);
            dtmfTx_ = dtmf_tx_init(nullptr);
            dtmf_tx_set_timing(dtmfTx_, step.onMs, step.offMs);
            dtmf_tx_set_level(dtmfTx_, step.levelDbm0, 0);
            dtmf_tx_put(dtmfTx_, step.keys.c_str(), -1);
            break;
        case Kind::cng:
            if (cngTx_)
                modem_connect_tones_tx_free(cngTx_);
            cngTx_ = modem_connect_tones_tx_init(nullptr, MODEM_CONNECT_TONES_FAX_CNG);
            break;
        case Kind::faxSend:
        case Kind::faxReceive: {
            // The party takes the calling side of T.30 when it placed the call, whichever way the
            // fax goes.
            fax_ = fax_init(nullptr, isCaller() ? 1 : 0);
            fax_set_transmit_on_idle(fax_, 1);
            t30_state_t* t30 = fax_get_t30_state(fax_);
            t30_set_tx_ident(t30, "VLINE PARTY");
            t30_set_supported_modems(t30, T30_SUPPORT_V27TER | T30_SUPPORT_V29 | T30_SUPPORT_V17);
            t30_set_supported_resolutions(t30, T30_SUPPORT_STANDARD_RESOLUTION |
                                                   T30_SUPPORT_FINE_RESOLUTION |
                                                   T30_SUPPORT_R8_RESOLUTION);
            if (step.kind == Kind::faxSend)
                t30_set_tx_file(t30, step.file.c_str(), -1, -1);
            else
                t30_set_rx_file(t30, step.file.c_str(), -1);
            t30_set_phase_e_handler(t30, faxEndCallback, this);
            // Clears the previous fax code, so receive waits for this session's own code.
            faxCompletion_.reset();
            break;
        }
        case Kind::hangup:
            // The step counter moves past the hang-up before finish, so the steps count in the
            // result includes it.
            board_.hangUp(*this);
            inCall_ = false;
            ++step_;
            finish("ok", "party");
            break;
        default:
            break;
    }
}

void ScriptedParty::nextStep() {
    ++step_;
    startStep();
}

void ScriptedParty::transmit(std::span<int16_t> out) {
    // Silence is the default for steps that send nothing, and for any samples play does not fill.
    std::fill(out.begin(), out.end(), 0);
    if (!inCall_ || scriptDone())
        return;
    PartyStep& step = settings_.script[step_];
    using Kind = PartyStep::Kind;
    int n = static_cast<int>(out.size());
    switch (step.kind) {
        case Kind::play: {
            // The last block of a sound is padded with zeros.
            size_t count = std::min(out.size(), step.samples.size() - playAt_);
            std::copy_n(step.samples.begin() + static_cast<long>(playAt_), count, out.begin());
            playAt_ += count;
            break;
        }
        case Kind::dtmf:
            // Fewer samples than asked: the last key has been sent.
            if (dtmf_tx(dtmfTx_, out.data(), n) < n)
                keysSent_ = true;
            break;
        case Kind::cng:
            // CNG keeps sounding until receive finds that the step's time is up.
            modem_connect_tones_tx(cngTx_, out.data(), n);
            break;
        case Kind::faxSend:
        case Kind::faxReceive:
            if (fax_)
                fax_tx(fax_, out.data(), n);
            break;
        default:
            break;
    }
}

void ScriptedParty::watchTones(std::span<const int16_t> in) {
    // A tone counts only in a block louder than -40 dBm0 whose toneShare for that frequency is
    // above 0.5.
    bool loud = levelDbm0(in) > -40.0f;
    for (ToneWatch& w : watches_) {
        bool present = loud && toneShare(in, w.hz) > 0.5;
        if (present && w.startMs < 0)
            w.startMs = callMs();
        // A tone is recorded when it stops, as hz@start:length in milliseconds, and only if it
        // lasted 40 ms (two blocks) or longer. For example, 700 Hz from 1000 ms to 1500 ms gives
        // "700@1000:500". A tone still sounding at the end is not listed.
        if (!present && w.startMs >= 0) {
            long length = callMs() - w.startMs;
            if (length >= 40)
                tonesHeard_.push_back(std::to_string(w.hz) + "@" + std::to_string(w.startMs) + ":" +
                                      std::to_string(length));
            w.startMs = -1;
        }
    }
}

void ScriptedParty::receive(std::span<const int16_t> in) {
    // Outside a call nothing is heard or timed.
    if (!inCall_)
        return;
    ++blocks_;
    // Every block heard during a call is kept for the recording.
    heard_.insert(heard_.end(), in.begin(), in.end());
    dtmf_rx(dtmfRx_, const_cast<int16_t*>(in.data()), static_cast<int>(in.size()));
    watchTones(in);
    // Listening runs before the step check, so the detectors also see blocks after the script has
    // run out.
    if (fax_)
        fax_rx(fax_, const_cast<int16_t*>(in.data()), static_cast<int>(in.size()));
    if (scriptDone())
        return;
    PartyStep& step = settings_.script[step_];
    using Kind = PartyStep::Kind;
    long elapsed = callMs() - stepStartMs_;
    bool done = false;
    switch (step.kind) {
        // Done on the first block heard after the call comes up.
        case Kind::waitAnswer:
            done = true;
            break;
        case Kind::waitTone:
            // Counts unbroken tone time; a single block without the tone starts the count again,
            // so 100 ms needs five tone blocks in a row.
            toneMs_ =
                levelDbm0(in) > -40.0f && toneShare(in, step.hz) > 0.5 ? toneMs_ + kBlockMs : 0;
            done = toneMs_ >= step.ms;
            break;
        case Kind::waitSilence:
            quietMs_ = levelDbm0(in) < kSilenceDbm0 ? quietMs_ + kBlockMs : 0;
            done = quietMs_ >= step.ms;
            break;
        // Timed steps end when the call time since the step began reaches ms.
        case Kind::pause:
        case Kind::silence:
        case Kind::cng:
            done = elapsed >= step.ms;
            break;
        case Kind::play:
            done = playAt_ >= step.samples.size();
            break;
        case Kind::dtmf:
            done = keysSent_;
            break;
        case Kind::faxSend:
        case Kind::faxReceive:
            // Once T.30 has ended, the outcome is stored as ok or failed plus the page count, such
            // as ok/2, and the terminal is freed before the next step.
            if (faxCompletion_) {
                t30_stats_t stats{};
                t30_get_transfer_statistics(fax_get_t30_state(fax_), &stats);
                faxOutcome_ =
                    std::string(*faxCompletion_ == T30_ERR_OK ? "ok" : "failed") + "/" +
                    std::to_string(step.kind == Kind::faxSend ? stats.pages_tx : stats.pages_rx);
                fax_free(fax_);
                fax_ = nullptr;
                done = true;
            }
            break;
        case Kind::hangup:
            break;
    }
    if (done)
        nextStep();
}

// A caller dials once, delayMs after the object was built.
void ScriptedParty::poll() {
    if (isCaller() && !dialled_ &&
        std::chrono::steady_clock::now() - created_ >=
            std::chrono::milliseconds(settings_.delayMs)) {
        dialled_ = true;
        board_.dial(*this, settings_.dial);
    }
}

void ScriptedParty::finish(const std::string& status, const std::string& hungUpBy) {
    // done_ is set every time, but only the first call writes a result.
    done_ = true;
    if (resultWritten_)
        return;
    resultWritten_ = true;
    std::string tones;
    for (const std::string& t : tonesHeard_)
        tones += (tones.empty() ? "" : " ") + t;
    ResultLine line;
    // step names the step that was running, and is empty once the script is through. heard_ms
    // divides the sample count by 8 samples per millisecond.
    line.add("party", isCaller() ? settings_.dial : settings_.number)
        .add("role", isCaller() ? "call" : "answer")
        .add("status", status)
        .add("steps", static_cast<long>(std::min(step_, settings_.script.size())))
        .add("of", static_cast<long>(settings_.script.size()))
        .quoted("step", scriptDone() ? "" : settings_.script[step_].text)
        .quoted("keys", keysHeard_, 200)
        .quoted("key_ms", keyTimes_, 1000)
        .quoted("tones", tones, 1000)
        .add("fax", faxOutcome_)
        .add("hung_up_by", hungUpBy)
        .add("heard_ms", static_cast<long>(heard_.size() / 8));
    writeResult(line.text(), settings_.resultFile);
    // The recording is written only together with the first result line.
    if (!settings_.heardFile.empty() && !writeWav16(settings_.heardFile, heard_))
        logLine(label() + ": cannot write " + settings_.heardFile);
}

}  // namespace vline
