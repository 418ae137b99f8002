/*
 * Turns vline's argument list into a VlineOptions value. parseOptions walks the arguments as
 * option and value pairs, hands compound values to parseVoiceModem, parseParty and parseMachine,
 * and sets exchange and line fields itself. Each helper reports failure by returning false or
 * nothing with a reason in *error, and the first failure ends the whole parse. Compound values are
 * comma-separated KEY=VALUE items, checked one at a time, and a later item overrides an earlier
 * one. Once all arguments are read, the exchange's tone country is copied into every voice modem.
 */
#include "vline_options.h"

#include <cctype>
#include <charconv>

#include "spandsp_api.h"
#include "wav_file.h"

namespace vline {

const char* const kUsage =
    "usage: vline [options]\n"
    "  --modem PATH=NUMBER     a Class 1 fax modem on a pty linked at PATH, phone NUMBER\n"
    "  --voice-modem PATH=NUMBER[,KEY=VALUE...]  a data/fax/voice modem:\n"
    "        preset=plusv|plusv-pcm|hash-ima|hash  buffer=BYTES (play buffer, default 2048)\n"
    "        vcon=answer|at-dial (when a voice dial says VCON)\n"
    "        microphone=FILE.wav (the speakerphone's voice, default silence)\n"
    "        speaker=FILE.wav (what the speakerphone heard, written at the end)\n"
    "  --party KEY=VALUE,...,script=STEP;STEP...  a scripted caller or callee:\n"
    "        number=N (answers) | dial=N (calls)  delay=MS  rings=K  heard=FILE.wav\n"
    "        result=FILE  cid=P|O|NUMBER  name=TEXT (may hold \\xHH bytes)\n"
    "        steps: wait-answer  wait-tone HZ[:MS]  wait-silence MS  pause MS  play FILE.wav\n"
    "               dtmf KEYS[:ON:OFF[:DBM0]]  silence MS  cng MS  fax-send TIFF\n"
    "               fax-receive TIFF  hangup   (WAVs: 16-bit PCM mono 8000 Hz)\n"
    "  --tones ru|us           call progress tones of the exchange (default ru)\n"
    "  --hangup-tone busy|dial|silence  heard after the far end hangs up (default busy)\n"
    "  --aon DBM0|on           the exchange answers a 500 Hz request of the called side with\n"
    "                          the caller's number in the two-of-six code (level, default -10)\n"
    "  --machine KEY=VALUE,... a remote fax machine:\n"
    "        role=receive|send|call  number=N  file=TIFF  dial=N (role call)\n"
    "        ident=TEXT  modems=v27+v29+v17  resolution=fine|normal\n"
    "        scan-time=0|5|10|20|40 (ms)  ecm=on|off  rings=N  delay=MS (before dialling)\n"
    "        result=FILE (the result line is appended there too)\n"
    "  --line clean|typical|noisy|poor   a line model\n"
    "  --delay MS  --loss DB  --noise DBM0  --codec none|alaw|ulaw  --echo DB  --seed N\n"
    "  --first-ring MS  --ring-period MS  --ring-limit N\n"
    "  --timeout S             end after S seconds (default 600)\n"
    "  --calls N               end after N answered calls have ended\n"
    "  --ready FILE            write \"ready\" to FILE once the ports exist\n"
    "  -v                      log call events (twice: SpanDSP's log too)\n";

namespace {

// Succeeds only when from_chars uses up the whole text, so "12x", "" and " 12" all fail. On "12x"
// the value has already been written as 12, which is harmless only because the caller gives up on
// false.
template <typename T>
bool parseNumber(const std::string& text, T& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// Splits on '+' and ORs together the T.30 support flags, so "v27+v29" gives V27TER|V29. An unknown
// name or an empty piece, such as a trailing '+' or "v27++v29", fails. A repeated name just ORs
// the same flag again.
bool parseModems(const std::string& text, int& modems) {
    modems = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t plus = text.find('+', start);
        std::string name =
            text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        if (name == "v27")
            modems |= T30_SUPPORT_V27TER;
        else if (name == "v29")
            modems |= T30_SUPPORT_V29;
        else if (name == "v17")
            modems |= T30_SUPPORT_V17;
        else
            return false;
        if (plus == std::string::npos)
            break;
        start = plus + 1;
    }
    return modems != 0;
}

// Reads comma-separated items until the text runs out, so a trailing comma is harmless. An empty
// item between two commas has no '=' and is refused. The required fields are checked after every
// item, so keys may come in any order.
bool parseMachine(const std::string& text, MachineSettings& m, std::string* error) {
    size_t start = 0;
    while (start < text.size()) {
        size_t comma = text.find(',', start);
        std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? text.size() : comma + 1;
        size_t eq = item.find('=');
        if (eq == std::string::npos) {
            *error = "machine setting without a value: " + item;
            return false;
        }
        std::string key = item.substr(0, eq), value = item.substr(eq + 1);
        bool ok = true;
        if (key == "role") {
            if (value == "receive")
                m.role = MachineRole::receive;
            else if (value == "send")
                m.role = MachineRole::send;
            else if (value == "call")
                m.role = MachineRole::call;
            else
                ok = false;
        } else if (key == "number") {
            m.number = value;
        } else if (key == "file") {
            m.file = value;
        } else if (key == "dial") {
            m.dial = value;
        } else if (key == "ident") {
            // The identity is stored even when it is too long, but ok then stops the parse.
            ok = value.size() <= 20;  // T.30 identities are 20 characters
            m.ident = value;
        } else if (key == "modems") {
            ok = parseModems(value, m.modems);
        } else if (key == "resolution") {
            ok = value == "fine" || value == "normal";
            m.fine = value == "fine";
        } else if (key == "scan-time") {
            // Only the five listed scan times are accepted; "15" parses as a number but still
            // fails.
            ok = parseNumber(value, m.minScanLineMs) &&
                 (m.minScanLineMs == 0 || m.minScanLineMs == 5 || m.minScanLineMs == 10 ||
                  m.minScanLineMs == 20 || m.minScanLineMs == 40);
        } else if (key == "ecm") {
            ok = value == "on" || value == "off";
            m.ecm = value == "on";
        } else if (key == "rings") {
            ok = parseNumber(value, m.answerAfterRings) && m.answerAfterRings >= 1;
        } else if (key == "delay") {
            ok = parseNumber(value, m.callDelayMs) && m.callDelayMs >= 0;
        } else if (key == "result") {
            m.resultFile = value;
        } else {
            *error = "unknown machine setting: " + key;
            return false;
        }
        if (!ok) {
            *error = "bad machine setting: " + item;
            return false;
        }
    }
    if (m.file.empty()) {
        *error = "a machine needs file=TIFF";
        return false;
    }
    // Which field is required depends on the role: a calling machine needs a dial number, the
    // other roles need their own number.
    if (m.role == MachineRole::call ? m.dial.empty() : m.number.empty()) {
        *error = m.role == MachineRole::call ? "a calling machine needs dial=NUMBER"
                                             : "an answering machine needs number=NUMBER";
        return false;
    }
    return true;
}

// Splits on commas and drops empty items, so "a,,b," gives {"a", "b"}. When no comma is left, the
// npos length reads to the end of the text.
std::vector<std::string> splitItems(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start < text.size()) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
        if (!item.empty())
            items.push_back(item);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return items;
}

// The part before the first comma is PATH=NUMBER, split at its last '=', so "/tmp/v=100" gives
// link "/tmp/v" and number "100", and the path itself may hold '='. The rest are KEY=VALUE items.
// An unknown key is reported before a missing '=', and an empty item counts as an unknown key.
bool parseVoiceModem(const std::string& text, VoiceModemSettings& m, std::string* error) {
    size_t comma = text.find(',');
    std::string port = text.substr(0, comma);
    size_t eq = port.rfind('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == port.size()) {
        *error = "bad value for --voice-modem: " + text;
        return false;
    }
    m.linkPath = port.substr(0, eq);
    m.number = port.substr(eq + 1);
    // The preset is reset to plusv before the items, so a preset= item replaces it.
    m.preset = *voicePreset("plusv");
    while (comma != std::string::npos) {
        size_t start = comma + 1;
        comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
        size_t sep = item.find('=');
        std::string key = item.substr(0, sep);
        std::string value = sep == std::string::npos ? "" : item.substr(sep + 1);
        bool ok = sep != std::string::npos;
        if (key == "preset") {
            std::optional<VoicePreset> preset = voicePreset(value);
            ok = ok && preset;
            if (preset)
                m.preset = *preset;
        } else if (key == "buffer") {
            // The play buffer must lie between 64 and 65536 bytes inclusive.
            ok = ok && parseNumber(value, m.bufferBytes) && m.bufferBytes >= 64 &&
                 m.bufferBytes <= 65536;
        } else if (key == "vcon") {
            ok = ok && (value == "answer" || value == "at-dial");
            // The flag is set even for a bad value, but ok then stops the parse.
            m.vconAtDial = value == "at-dial";
        } else if (key == "microphone") {
            // The WAV is read while parsing, so a missing or wrong file fails here, with
            // readWav16's reason added to the error.
            std::string why;
            std::optional<std::vector<int16_t>> sound = readWav16(value, &why);
            if (!sound) {
                *error = "bad voice modem setting: " + item + ": " + why;
                return false;
            }
            m.microphone = std::move(*sound);
        } else if (key == "speaker") {
            ok = ok && !value.empty();
            m.speakerPath = value;
        } else {
            *error = "unknown voice modem setting: " + key;
            return false;
        }
        if (!ok) {
            *error = "bad voice modem setting: " + item;
            return false;
        }
    }
    return true;
}

// "\\x07" in a caller's name stands for that byte, so tests can send control bytes.
std::string unescapeName(const std::string& text) {
    // A backslash is decoded only when 'x' and two hex digits follow it: "A\x07B" gives 'A', byte
    // 7, 'B', while "\x7" or "\xZZ" stays as literal text.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            // Adding three here plus the loop's own increment skips all four characters of the
            // escape.
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Everything after the first "script=" is the script, so steps may hold commas and '=' freely. The
// settings before it go through splitItems, which drops the empty item that the comma before
// script= leaves behind. Errors from parsePartyScript are passed up as they are.
bool parseParty(const std::string& text, PartySettings& p, std::string* error) {
    std::string settings = text, script;
    size_t scriptAt = text.find("script=");
    if (scriptAt != std::string::npos) {
        settings = text.substr(0, scriptAt);
        script = text.substr(scriptAt + 7);
    }
    for (const std::string& item : splitItems(settings)) {
        size_t eq = item.find('=');
        if (eq == std::string::npos) {
            *error = "party setting without a value: " + item;
            return false;
        }
        std::string key = item.substr(0, eq), value = item.substr(eq + 1);
        bool ok = true;
        if (key == "number")
            p.number = value;
        else if (key == "dial")
            p.dial = value;
        else if (key == "delay")
            ok = parseNumber(value, p.delayMs) && p.delayMs >= 0;
        else if (key == "rings")
            ok = parseNumber(value, p.rings) && p.rings >= 1;
        else if (key == "heard")
            p.heardFile = value;
        else if (key == "result")
            p.resultFile = value;
        else if (key == "cid")
            p.callerNumber = value;
        else if (key == "name")
            p.callerName = unescapeName(value);
        else {
            *error = "unknown party setting: " + key;
            return false;
        }
        if (!ok) {
            *error = "bad party setting: " + item;
            return false;
        }
    }
    // A party must either answer (number) or call (dial); the script is parsed only once this
    // holds.
    if (p.number.empty() && p.dial.empty()) {
        *error = "a party needs number=N or dial=N";
        return false;
    }
    std::optional<std::vector<PartyStep>> steps = parsePartyScript(script, error);
    if (!steps)
        return false;
    p.script = std::move(*steps);
    return true;
}

}  // namespace

// Only -v and -vv stand alone, adding one and two to the verbosity; every other argument takes the
// next one as its value. Single-value options set their field even when the value is bad, but ok
// then ends the parse with a message naming the option and the value.
std::optional<VlineOptions> parseOptions(const std::vector<std::string>& args, std::string* error) {
    VlineOptions options;
    LineSettings& line = options.exchange.line;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-v") {
            ++options.verbosity;
            continue;
        }
        if (arg == "-vv") {
            options.verbosity += 2;
            continue;
        }
        // With no value left, an argument starting with "--" is reported as missing its value, and
        // anything else as unknown.
        if (i + 1 >= args.size()) {
            *error =
                arg.rfind("--", 0) == 0 ? "missing value for " + arg : "unknown argument " + arg;
            return std::nullopt;
        }
        const std::string& value = args[++i];
        bool ok = true;
        if (arg == "--modem") {
            size_t eq = value.rfind('=');
            // Like a voice modem, a plain modem splits PATH=NUMBER at the last '=', and both sides
            // must be non-empty.
            ok = eq != std::string::npos && eq > 0 && eq + 1 < value.size();
            if (ok)
                options.modems.push_back({value.substr(0, eq), value.substr(eq + 1)});
        } else if (arg == "--voice-modem") {
            VoiceModemSettings modem;
            if (!parseVoiceModem(value, modem, error))
                return std::nullopt;
            options.voiceModems.push_back(std::move(modem));
        } else if (arg == "--party") {
            PartySettings party;
            if (!parseParty(value, party, error)) {
                *error = "--party: " + *error;
                return std::nullopt;
            }
            options.parties.push_back(std::move(party));
        } else if (arg == "--tones") {
            ok = value == "ru" || value == "us";
            options.exchange.tones = value == "us" ? ToneCountry::us : ToneCountry::ru;
        } else if (arg == "--aon") {
            CallerNumberAnswer answer;
            // "on" keeps CallerNumberAnswer's default level; a number must lie between -40 and 0
            // dBm0. The answer is stored either way.
            ok = value == "on" || (parseNumber(value, answer.levelDbm0) && answer.levelDbm0 <= 0 &&
                                   answer.levelDbm0 >= -40);
            options.exchange.callerNumberAnswer = answer;
        } else if (arg == "--hangup-tone") {
            ok = value == "busy" || value == "dial" || value == "silence";
            options.exchange.hangUpTone = value == "busy"   ? CallTone::busy
                                          : value == "dial" ? CallTone::dial
                                                            : CallTone::none;
        } else if (arg == "--machine") {
            MachineSettings machine;
            if (!parseMachine(value, machine, error))
                return std::nullopt;
            options.machines.push_back(std::move(machine));
        } else if (arg == "--line") {
            ok = applyLineModel(value, line);
        } else if (arg == "--delay") {
            // The line delay must lie between 0 and 2000 ms.
            ok = parseNumber(value, line.delayMs) && line.delayMs >= 0 && line.delayMs <= 2000;
        } else if (arg == "--loss") {
            ok = parseNumber(value, line.lossDb) && line.lossDb >= 0 && line.lossDb <= 60;
        } else if (arg == "--noise") {
            double level = 0;
            // The noise level has an upper limit of 3 dBm0 and no lower limit.
            ok = parseNumber(value, level) && level <= 3;
            line.noiseDbm0 = level;
        } else if (arg == "--codec") {
            ok = value == "none" || value == "alaw" || value == "ulaw";
            line.codec = value == "alaw"   ? LineCodec::alaw
                         : value == "ulaw" ? LineCodec::ulaw
                                           : LineCodec::none;
        } else if (arg == "--echo") {
            double loss = 0;
            ok = parseNumber(value, loss) && loss >= 0;
            line.echoLossDb = loss;
        } else if (arg == "--seed") {
            ok = parseNumber(value, line.seed);
        } else if (arg == "--first-ring") {
            ok = parseNumber(value, options.exchange.firstRingMs) &&
                 options.exchange.firstRingMs >= 0;
        } else if (arg == "--ring-period") {
            ok = parseNumber(value, options.exchange.ringPeriodMs) &&
                 options.exchange.ringPeriodMs >= 200;
            // The ring sounds for a third of each period, so a period of 6000 ms rings for 2000
            // ms; the period must be at least 200 ms.
            options.exchange.ringOnMs = options.exchange.ringPeriodMs / 3;
        } else if (arg == "--ring-limit") {
            ok = parseNumber(value, options.exchange.ringLimit) && options.exchange.ringLimit >= 1;
        } else if (arg == "--timeout") {
            ok = parseNumber(value, options.timeoutSeconds) && options.timeoutSeconds > 0;
        } else if (arg == "--calls") {
            int calls = 0;
            ok = parseNumber(value, calls) && calls > 0;
            options.endAfterCalls = calls;
        } else if (arg == "--ready") {
            options.readyFile = value;
        } else {
            *error = "unknown option " + arg;
            return std::nullopt;
        }
        if (!ok) {
            *error = "bad value for " + arg + ": " + value;
            return std::nullopt;
        }
    }
    // At least one modem, machine, voice modem or party must be on the line.
    if (options.modems.empty() && options.machines.empty() && options.voiceModems.empty() &&
        options.parties.empty()) {
        *error = "nothing on the line: give --modem, --voice-modem or --machine";
        return std::nullopt;
    }
    // This copy is made after every argument is read, so --tones may come before or after
    // --voice-modem.
    for (VoiceModemSettings& modem : options.voiceModems)
        modem.tones = options.exchange.tones;
    return options;
}

}  // namespace vline
