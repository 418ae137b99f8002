// The voice modem's command lines, the voice options of the command line, and the modem's
// IMA recording layout checked against SpanDSP's own decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "pelmar/testing/temp_folder.h"
#include "spandsp_api.h"
#include "vline_options.h"
#include "voice_at_commands.h"
#include "voice_codec.h"

namespace vline {
namespace {

using Kind = AtCommand::Kind;
using Form = AtCommand::Form;

// Flattens parsed commands into one string that can be compared. Each command becomes its name,
// its number when one was read (negative means none), a form marker and its value, closed by '|'.
// A plain form adds no marker, so X3 gives "X3|", and S register 30 set to "0" gives "S30=0|".
std::string describe(const std::vector<AtCommand>& commands) {
    std::string text;
    for (const AtCommand& c : commands) {
        text += c.name;
        if (c.number >= 0)
            text += std::to_string(c.number);
        text += c.form == Form::set     ? "="
                : c.form == Form::query ? "?"
                : c.form == Form::test  ? "=?"
                                        : "";
        text += c.value + "|";
    }
    return text;
}

// The cases show how a line is read. Blanks outside quotes vanish ("700 ,3" becomes "700,3"),
// letters are raised to upper case and ';' only separates. D takes the rest of the line, so
// "DT123;" is name D with value "T123;". A bare AT yields an empty list, not a failure.
TEST(VoiceCommandLine, SplitsLinesAsAModemReadsThem) {
    const std::pair<const char*, const char*> cases[] = {
        {"ATS30=0#CLS=8#BDR=0", "S30=0|#CLS=8|#BDR=0|"},
        {"AT&R2&I0", "&R2|&I0|"},
        {"ATS6=1X3DT", "S6=1|X3|DT|"},
        {"AT#VTS=[700,700 ,3]", "#VTS=[700,700,3]|"},
        {"at+vts=[700,700,30]", "+VTS=[700,700,30]|"},
        {"ATE0V1Q0", "E0|V1|Q0|"},
        {"AT+FCLASS=?", "+FCLASS=?|"},
        {"AT+VSM=130,8000;+VLS=1", "+VSM=130,8000|+VLS=1|"},
        {"AT#MFR?", "#MFR?|"},
        {"ATS7?", "S7?|"},
        {"ATI3", "I3|"},
        {"AT\\Q3&K0&D2", "\\Q3|&K0|&D2|"},
        {"ATDT 123;", "DT123;|"},
        {"AT", ""},
    };
    for (const auto& [line, expected] : cases) {
        auto commands = parseAtLine(line);
        ASSERT_TRUE(commands) << line;
        EXPECT_EQ(describe(*commands), expected) << line;
    }
    auto commands = parseAtLine("ATS6=1X3DT");
    // The dial is the third command and the last one, since it ends the parse.
    EXPECT_EQ(commands->at(2).kind, Kind::dial);
}

// Each line breaks a different rule: no AT prefix, '&' without a letter, S without a register
// number, a register above 255, a value above 255, an unclosed bracket, an extended name without
// letters, an open quote, a character that starts no command, and '&' followed by a digit.
TEST(VoiceCommandLine, MalformedLinesAreRefused) {
    for (const char* line : {"XY", "AT&", "ATS", "ATS300=1", "ATS7=999", "AT#VTS=[700,700,3",
                             "AT+=1", "AT+VSM=\"open", "AT$", "AT&1"})
        EXPECT_FALSE(parseAtLine(line)) << line;
}

// One pair of outer brackets is stripped. An empty item, a non-digit or an empty string makes the
// whole list fail rather than give a partial one.
TEST(VoiceCommandLine, NumberLists) {
    EXPECT_EQ(numberList("[700,700,30]"), (std::vector<int>{700, 700, 30}));
    EXPECT_EQ(numberList("130,8000"), (std::vector<int>{130, 8000}));
    EXPECT_FALSE(numberList("130,,8000"));
    EXPECT_FALSE(numberList("[1,x]"));
    EXPECT_FALSE(numberList(""));
}

TEST(VoiceOptions, VoiceModemsPartiesAndTheirMistakes) {
    pelmar::testing::TempFolder folder;
    std::string wav = (folder / "a.wav").string();
    {
        // A small WAV holding two samples, which the play step must read back as {1, 2}. Its path
        // goes into the script, so the file has to exist before parsing.
        std::ofstream out(wav, std::ios::binary);
        const unsigned char header[44] = {
            'R', 'I', 'F', 'F', 36 + 4, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
            ' ', 16,  0,   0,   0,      1, 0,   1,   0,   0x40, 0x1f, 0,   0,   0x80, 0x3e,
            0,   0,   2,   0,   16,     0, 'd', 'a', 't', 'a',  4,    0,   0,   0};
        out.write(reinterpret_cast<const char*>(header), 44);
        out.write("\1\0\2\0", 4);
    }
    std::string error;
    // The name holds a \x07 escape that becomes one byte. The dtmf step sets keys, on and off
    // times and a level of -20, and the steps are split on ';'.
    auto options = parseOptions(
        {"--voice-modem", "/tmp/v=100,preset=hash-ima,buffer=4096,vcon=at-dial", "--tones", "us",
         "--party",
         "dial=100,delay=200,cid=P,name=A\\x07B,script=wait-answer;dtmf 12#:60:40:-20;play " + wav +
             ";wait-tone 700:200;hangup"},
        &error);
    ASSERT_TRUE(options) << error;
    const VoiceModemSettings& m = options->voiceModems.at(0);
    EXPECT_EQ(m.preset.name, "hash-ima");
    EXPECT_EQ(m.bufferBytes, 4096u);
    EXPECT_TRUE(m.vconAtDial);
    EXPECT_EQ(m.tones, ToneCountry::us);
    const PartySettings& p = options->parties.at(0);
    // The literal is split because a C++ hex escape takes every hex digit that follows, so "\x07B"
    // would be one character.
    EXPECT_EQ(p.callerName,
              "A\x07"
              "B");
    EXPECT_EQ(*p.callerNumber, "P");
    ASSERT_EQ(p.script.size(), 5u);
    EXPECT_EQ(p.script[1].keys, "12#");
    EXPECT_EQ(p.script[1].levelDbm0, -20);
    EXPECT_EQ(p.script[2].samples, (std::vector<int16_t>{1, 2}));
    EXPECT_EQ(p.script[3].hz, 700);

    // Each mistake is named: the option, the setting or the script step.
    const std::pair<std::vector<std::string>, const char*> bad[] = {
        {{"--voice-modem", "/tmp/v=100,preset=nope"}, "preset=nope"},
        {{"--voice-modem", "/tmp/v"}, "--voice-modem"},
        {{"--party", "number=5,script=play /nonexistent.wav"}, "play /nonexistent.wav"},
        {{"--party", "number=5,script=dance 3"}, "dance 3"},
        {{"--party", "number=5,script=dtmf 12X"}, "dtmf 12X"},
        {{"--party", "number=5,script=fax-send /nonexistent.tif"}, "fax-send"},
        {{"--party", "script=hangup"}, "number=N or dial=N"},
        {{"--tones", "fr", "--party", "number=5"}, "--tones"},
    };
    // Each bad line must fail, and its error must contain the named fragment, so the user sees
    // which part was wrong.
    for (const auto& [args, named] : bad) {
        error.clear();
        EXPECT_FALSE(parseOptions(args, &error)) << args[1];
        EXPECT_NE(error.find(named), std::string::npos) << error;
    }
}

// The recording layout: 256-byte blocks of 505 samples, each starting again from its header,
// which SpanDSP's decoder (fed the same codes in its own order) must read back.
TEST(VoiceCodecs, ImaRecordingBlocksDecodeWithSpanDsp) {
    // Three whole 505-sample blocks plus 100 samples of a 440 Hz tone at 8000 samples per second,
    // peaking at 9000.
    std::vector<int16_t> tone(505 * 3 + 100);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 440 * i / 8000.0));
    VoiceEncoder encoder(VoiceCodec::ima);
    std::vector<uint8_t> bytes;
    encoder.encode(tone, bytes);
    ASSERT_EQ(bytes.size(), 3u * 256);  // the partial fourth block waits
    for (int block = 0; block < 3; ++block) {
        const uint8_t* b = bytes.data() + 256 * block;
        // The header holds the block's first input sample itself in little-endian order, so it
        // must match exactly; byte 2 goes to the decoder as the index.
        int16_t first = static_cast<int16_t>(b[0] | (b[1] << 8));
        EXPECT_EQ(first, tone[505 * block]) << block;
        EXPECT_EQ(b[3], 0);
        // SpanDSP's DVI4 form: big-endian predictor, index, zero, codes high nibble first.
        std::vector<uint8_t> dvi = {static_cast<uint8_t>(first >> 8),
                                    static_cast<uint8_t>(first & 0xFF), b[2], 0};
        for (int i = 4; i < 256; ++i)
            dvi.push_back(static_cast<uint8_t>((b[i] << 4) | (b[i] >> 4)));
        ima_adpcm_state_t* decoder = ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, 0);
        // Each block has 256 - 4 = 252 code bytes of two nibbles each, giving 504 decoded samples,
        // or 505 with the header sample.
        std::vector<int16_t> decoded(504);
        ASSERT_EQ(
            ima_adpcm_decode(decoder, decoded.data(), dvi.data(), static_cast<int>(dvi.size())),
            504);
        ima_adpcm_free(decoder);
        // Decoded sample i is compared with input 505*block + 1 + i, since the header sample
        // carries no code.
        double error = 0, energy = 0;
        for (int i = 0; i < 504; ++i) {
            double d = decoded[i] - tone[505 * block + 1 + i];
            error += d * d;
            energy += static_cast<double>(tone[505 * block + 1 + i]) * tone[505 * block + 1 + i];
        }
        // The first block starts from the smallest step and needs a few samples to adapt; a
        // wrong nibble order or header would give a ratio near or above 1.
        EXPECT_LT(error / energy, 0.05) << block;
    }
}

}  // namespace
}  // namespace vline
