// The file converters: result codes, format checks, modem streams and hostile files.
#include "pelmar/voice/converters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "pelmar/testing/temp_folder.h"
#include "pelmar/voice/g711.h"
#include "pelmar/voice/g721_codec.h"
#include "pelmar/voice/gsm_codec.h"
#include "pelmar/voice/ima_adpcm.h"
#include "pelmar/voice/stream_type.h"
#include "pelmar/voice/voice_file.h"
#include "pelmar/voice/wave_file.h"
#include "signals.h"
#include "wave_builder.h"

namespace pelmar::voice {
namespace {

using testing::readBytes;
using testing::unshield;
using testing::writeCustomWave;
using testing::writeWave;

// Each test gets its own temporary folder. Every file a test writes or reads is named inside it,
// so tests never share files.
class Converters : public ::testing::Test {
  protected:
    std::filesystem::path file(const std::string& name) { return folder_ / name; }

    // Writes a PCM wave file of speech-like samples.
    std::filesystem::path pcmSource(size_t samples) {
        // Every call writes the same "source.wav", so a second call in one test replaces the first
        // source.
        auto path = file("source.wav");
        writeWave(path, kTagPcm, testing::toPcm8(testing::speechLike(samples)));
        return path;
    }

    // Reads the whole file and parses its wave header. It returns the data bytes as a vector of
    // their own, or records a failed expectation and returns an empty vector when the header does
    // not parse.
    std::vector<uint8_t> dataOf(const std::filesystem::path& path) {
        auto bytes = readBytes(path);
        auto info = readWaveHeader(bytes);
        EXPECT_TRUE(info);
        return info ? std::vector<uint8_t>(info->data.begin(), info->data.end())
                    : std::vector<uint8_t>{};
    }

    pelmar::testing::TempFolder folder_;
};

// Each case writes a 10-byte wave with the given header fields. ChkFormat must return the tag when
// it accepts the layout and 0 when it does not, so 8000 Hz is the only rate accepted and each tag
// has one bits and block-size pairing.
TEST_F(Converters, ChkFormatAcceptsTheFiveFormatsAtTheirExpectedLayouts) {
    struct Case {
        int tag;
        uint32_t rate;
        int bits;
        int blockAlign;
        int expected;
    };
    for (const Case& c : std::vector<Case>{
             {kTagPcm, 8000, 8, 1, kTagPcm},
             {kTagALaw, 8000, 8, 1, kTagALaw},
             {kTagMuLaw, 8000, 8, 1, kTagMuLaw},
             {kTagIma, 8000, 4, 256, kTagIma},
             {kTagGsm, 8000, 0, 65, kTagGsm},  // GSM's bits field is 0 and not checked
             {kTagPcm, 11025, 8, 1, 0},
             {kTagPcm, 8000, 16, 2, 0},
             {kTagIma, 8000, 4, 512, 0},  // other block sizes would be cut wrongly
             {3, 8000, 32, 4, 0},
         }) {
        auto path = file("check.wav");
        writeCustomWave(path, c.tag, c.rate, c.bits, c.blockAlign, std::vector<uint8_t>(10, 0x80));
        EXPECT_EQ(ChkFormat(path), c.expected) << "tag " << c.tag << " rate " << c.rate;
    }
    // A file that is not RIFF and a file that does not exist both give 0, the same as an
    // unsupported layout.
    pelmar::testing::writeFile(file("text.wav"), "not a wave file");
    EXPECT_EQ(ChkFormat(file("text.wav")), 0);
    EXPECT_EQ(ChkFormat(file("missing.wav")), 0);
}

// The same four bad sources go through five converters, and each must report the same code: a
// wrong rate gives kRateOrBits, an unknown tag kFormatRejected, a file with no header kNotRiff,
// and a missing file kFailed.
TEST_F(Converters, ResultCodesSayWhatIsWrongWithTheSource) {
    writeCustomWave(file("11k.wav"), kTagPcm, 11025, 8, 1, std::vector<uint8_t>(600, 0x80));
    writeCustomWave(file("float.wav"), 3, 8000, 32, 4, std::vector<uint8_t>(600, 0));
    pelmar::testing::writeFile(file("text.wav"), "plain text, no header at all");
    auto target = file("out.wav");
    // The lambdas capture nothing, so each converts to a plain function pointer and they can share
    // one vector. Each lambda fixes that converter's extra arguments.
    for (auto convert : std::vector<int (*)(const path&, const path&)>{
             [](const path&s, const path&t) { return AULawToAULaw(s, t, kTagALaw); },
             [](const path&s, const path&t) { return AULawToDVI(s, t); },
             [](const path&s, const path&t) { return AnyToW49(s, t); },
             [](const path&s, const path&t) { return AULawToG721(s, t, 0, 12); },
             [](const path&s, const path&t) { return PCMToZ(s, t, 3, 12); },
         }) {
        EXPECT_EQ(convert(file("11k.wav"), target), kRateOrBits);
        EXPECT_EQ(convert(file("float.wav"), target), kFormatRejected);
        EXPECT_EQ(convert(file("text.wav"), target), kNotRiff);
        EXPECT_EQ(convert(file("missing.wav"), target), kFailed);
    }
    // These two take IMA and GSM sources, so for them an 11 kHz PCM file is a format mismatch and
    // gives kFormatRejected rather than kRateOrBits.
    EXPECT_EQ(DVIToAULaw(file("11k.wav"), target, kTagPcm), kFormatRejected);
    EXPECT_EQ(W49ToAny(file("11k.wav"), target, kTagPcm), kFormatRejected);
}

TEST_F(Converters, LawToLawUsesTheDirectTablesAndRefusesTheSameFormat) {
    // Every one of the 256 codes appears once, so the converted data checks each entry of the
    // direct table.
    std::vector<uint8_t> codes(256);
    for (int n = 0; n < 256; ++n) {
        codes[n] = static_cast<uint8_t>(n);
    }
    writeWave(file("alaw.wav"), kTagALaw, codes);
    ASSERT_EQ(AULawToAULaw(file("alaw.wav"), file("ulaw.wav"), kTagMuLaw), kDone);
    std::vector<uint8_t> converted = dataOf(file("ulaw.wav"));
    ASSERT_EQ(converted.size(), 256u);
    for (int n = 0; n < 256; ++n) {
        EXPECT_EQ(converted[n], aLawToMuLaw(static_cast<uint8_t>(n)));
    }
    // The output is a 58-byte header followed by one byte for each input code.
    EXPECT_EQ(readBytes(file("ulaw.wav")).size(), 58u + 256u);
    // Asking for the source's own format, or for a target that is not a G.711 law, gives kFailed.
    EXPECT_EQ(AULawToAULaw(file("alaw.wav"), file("again.wav"), kTagALaw), kFailed);
    EXPECT_EQ(AULawToAULaw(file("alaw.wav"), file("again.wav"), kTagIma), kFailed);
}

TEST_F(Converters, ImaAndGsmRoundTripsKeepTheSound) {
    auto source = pcmSource(8000);
    ASSERT_EQ(AULawToDVI(source, file("ima.wav")), kDone);
    EXPECT_EQ(ChkFormat(file("ima.wav")), kTagIma);
    // Only whole IMA blocks are written: the sample count divided by samples per block, rounded
    // down, times the block size.
    EXPECT_EQ(dataOf(file("ima.wav")).size(), 8000 / kImaSamplesPerBlock * kImaBlockBytes);
    ASSERT_EQ(DVIToAULaw(file("ima.wav"), file("back.wav"), kTagPcm), kDone);

    ASSERT_EQ(AnyToW49(file("ima.wav"), file("gsm.wav")), kDone);
    EXPECT_EQ(ChkFormat(file("gsm.wav")), kTagGsm);
    ASSERT_EQ(W49ToAny(file("gsm.wav"), file("gsm-ima.wav"), kTagIma), kDone);
    ASSERT_EQ(W49ToAny(file("gsm.wav"), file("gsm-pcm.wav"), kTagPcm), kDone);

    // The IMA round trip stays within a few 8-bit steps of the source on average.
    std::vector<uint8_t> original = dataOf(source);
    std::vector<uint8_t> back = dataOf(file("back.wav"));
    // The decoded file can be shorter than the source because a trailing partial block is dropped.
    // The error is summed over the decoded length only.
    ASSERT_LE(back.size(), original.size());
    double error = 0;
    for (size_t n = 0; n < back.size(); ++n) {
        error += std::abs(int(original[n]) - int(back[n]));
    }
    EXPECT_LT(error / back.size(), 3.0);

    // GSM keeps the sound, not the samples: measured as a signal-to-noise ratio against the
    // source, through 8-bit PCM and through IMA.
    std::vector<uint8_t> gsmPcm = dataOf(file("gsm-pcm.wav"));
    std::vector<int16_t> gsmIma = decodeImaBlocks(dataOf(file("gsm-ima.wav")));
    ASSERT_GE(gsmPcm.size(), 7 * 1024u);  // whole GSM blocks of 320 samples
    // The IMA file produced from GSM holds only whole IMA blocks. Both outputs are compared by
    // their whole-block counts.
    ASSERT_EQ(gsmIma.size() / kImaSamplesPerBlock, gsmPcm.size() / kImaSamplesPerBlock);
    // Scales each 8-bit source byte to the 16-bit range, so that 160 becomes (160-128)*256 = 8192.
    // It then compares the summed squared source against the summed squared difference. Noise is
    // floored at 1 so an exact match gives a finite ratio instead of dividing by zero.
    auto snrAgainstSource = [&](auto sampleAt, size_t count) {
        double signal = 0, noise = 0;
        for (size_t n = 0; n < count; ++n) {
            double s = (int(original[n]) - 128) * 256.0;
            signal += s * s;
            noise += (s - sampleAt(n)) * (s - sampleAt(n));
        }
        return 10 * std::log10(signal / std::max(noise, 1.0));
    };
    double pcmSnr = snrAgainstSource([&](size_t n) { return (int(gsmPcm[n]) - 128) * 256.0; },
                                     gsmPcm.size());
    // Only samples inside whole IMA blocks are measured, matching the count check above.
    double imaSnr = snrAgainstSource([&](size_t n) { return double(gsmIma[n]); },
                                     gsmIma.size() / kImaSamplesPerBlock * kImaSamplesPerBlock);
    EXPECT_GT(pcmSnr, 13.0);  // measured 15.2 dB
    EXPECT_GT(imaSnr, 11.0);  // measured 13.1 dB
}

// 319 samples is one short of a 320-sample GSM block. The converter still reports kDone and writes
// a 60-byte file that holds only a header.
TEST_F(Converters, AnyToW49WithLessThanOneBlockWritesAFileWithoutBlocks) {
    auto source = pcmSource(319);
    ASSERT_EQ(AnyToW49(source, file("gsm.wav")), kDone);
    EXPECT_TRUE(dataOf(file("gsm.wav")).empty());
    EXPECT_EQ(readBytes(file("gsm.wav")).size(), 60u);
}

// 4000 samples give 2000 bytes, two 4-bit codes per byte. The written stream is unshielded first,
// and the decoders are given those plain codes.
TEST_F(Converters, G721StreamsRoundTripAndDecodeToAnyLaw) {
    auto source = pcmSource(4000);
    ASSERT_EQ(AULawToG721(source, file("g721.bin"), 0, 31), kDone);
    std::vector<uint8_t> stream = unshield(readBytes(file("g721.bin")));
    EXPECT_EQ(stream.size(), 2000u);
    pelmar::testing::writeFile(file("plain.bin"), std::string(stream.begin(), stream.end()));

    ASSERT_EQ(G721ToAULaw(file("plain.bin"), file("alaw.wav"), kTagALaw), kDone);
    std::vector<uint8_t> alaw = dataOf(file("alaw.wav"));
    G721Decoder decoder;
    ASSERT_EQ(alaw.size(), 4000u);
    // Each byte holds the earlier code in its low nibble and the later one in its high nibble. A
    // fresh decoder fed in that order must reproduce every output byte, so the converter also
    // starts from a fresh decoder state.
    for (size_t n = 0; n < stream.size(); ++n) {
        EXPECT_EQ(alaw[2 * n], decoder.decodeALaw(stream[n] & 0x0F));
        EXPECT_EQ(alaw[2 * n + 1], decoder.decodeALaw(stream[n] >> 4));
    }
    ASSERT_EQ(G721ToPCM(file("plain.bin"), file("pcm.wav"), 0), kDone);
    std::vector<uint8_t> original = dataOf(source);
    std::vector<uint8_t> back = dataOf(file("pcm.wav"));
    ASSERT_EQ(back.size(), original.size());
    double error = 0;
    for (size_t n = 0; n < back.size(); ++n) {
        error += std::abs(int(original[n]) - int(back[n]));
    }
    EXPECT_LT(error / back.size(), 3.0);
    // An IMA target is not a law G721ToAULaw can write, and a missing source fails the same way,
    // both with kFailed.
    EXPECT_EQ(G721ToAULaw(file("plain.bin"), file("x.wav"), kTagIma), kFailed);
    EXPECT_EQ(G721ToPCM(file("missing.bin"), file("x.wav"), 0), kFailed);
}

// With variant 1, 4001 samples is an odd count. The last code gets a byte of its own, giving 2001
// bytes, and decoding yields 4002 samples because both nibbles of that byte are decoded.
TEST_F(Converters, StepTableStreamRoundTrips) {
    auto source = pcmSource(4001);
    ASSERT_EQ(AULawToG721(source, file("zyx.bin"), 1, 31), kDone);
    std::vector<uint8_t> stream = unshield(readBytes(file("zyx.bin")));
    EXPECT_EQ(stream.size(), 2001u);  // the odd last code is flushed
    pelmar::testing::writeFile(file("plain.bin"), std::string(stream.begin(), stream.end()));
    ASSERT_EQ(G721ToPCM(file("plain.bin"), file("pcm.wav"), 1), kDone);
    EXPECT_EQ(dataOf(file("pcm.wav")).size(), 4002u);
}

// Eight samples at 3 bits each make 24 bits, which is 3 bytes; at 2 bits they make 16 bits, which
// is 2 bytes. Width 4 is refused with kFailed, and an A-law source is refused with
// kFormatRejected.
TEST_F(Converters, PCMToZPacksEightThreeBitCodesInThreeBytes) {
    writeWave(file("eight.wav"), kTagPcm, std::vector<uint8_t>(8, 0x90));
    ASSERT_EQ(PCMToZ(file("eight.wav"), file("z.bin"), 3, 31), kDone);
    EXPECT_EQ(unshield(readBytes(file("z.bin"))).size(), 3u);
    ASSERT_EQ(PCMToZ(file("eight.wav"), file("z.bin"), 2, 31), kDone);
    EXPECT_EQ(unshield(readBytes(file("z.bin"))).size(), 2u);
    EXPECT_EQ(PCMToZ(file("eight.wav"), file("z.bin"), 4, 31), kFailed);
    writeWave(file("alaw.wav"), kTagALaw, std::vector<uint8_t>(8, 0x90));
    EXPECT_EQ(PCMToZ(file("alaw.wav"), file("z.bin"), 3, 31), kFormatRejected);
}

// Three of the five bytes are 0x10 and each is written twice, so the output is 8 bytes. No other
// byte is changed at gain 12.
TEST_F(Converters, POutputAtGain12CopiesTheDataWithDleDoubled) {
    std::vector<uint8_t> data = {0x10, 0x10, 0x55, 0xD5, 0x10};
    writeWave(file("alaw.wav"), kTagALaw, data);
    ASSERT_EQ(POutput(file("alaw.wav"), file("out.bin"), 12), kDone);
    EXPECT_EQ(readBytes(file("out.bin")),
              (std::vector<uint8_t>{0x10, 0x10, 0x10, 0x10, 0x55, 0xD5, 0x10, 0x10}));
}

TEST_F(Converters, POutputTreatsAHeaderlessFileAsFormatless) {
    // Five bytes: too short to hold a tag; at gain 12 it is copied, at any other gain refused.
    pelmar::testing::writeFile(file("raw.bin"), "\x01\x10\x7F\x80\xFF");
    // A source too short for a header is copied at gain 12 with its one 0x10 doubled, giving 6
    // bytes.
    ASSERT_EQ(POutput(file("raw.bin"), file("out.bin"), 12), kDone);
    EXPECT_EQ(readBytes(file("out.bin")),
              (std::vector<uint8_t>{0x01, 0x10, 0x10, 0x7F, 0x80, 0xFF}));
    EXPECT_EQ(POutput(file("raw.bin"), file("out.bin"), 20), kFailed);
}

// Gain 31 leaves samples unchanged and 255 gives identical bytes, so gains above 31 act as 31.
// Gain 0 turns every sample into 0x80.
TEST_F(Converters, POutputScalesByTheClampedGain) {
    std::vector<uint8_t> pcm = testing::toPcm8(testing::speechLike(400));
    writeWave(file("pcm.wav"), kTagPcm, pcm);
    ASSERT_EQ(POutput(file("pcm.wav"), file("full.bin"), 31), kDone);
    EXPECT_EQ(unshield(readBytes(file("full.bin"))), pcm);  // g = 31 leaves samples unchanged
    ASSERT_EQ(POutput(file("pcm.wav"), file("loud.bin"), 255), kDone);
    EXPECT_EQ(readBytes(file("loud.bin")), readBytes(file("full.bin")));
    ASSERT_EQ(POutput(file("pcm.wav"), file("quiet.bin"), 0), kDone);
    EXPECT_EQ(unshield(readBytes(file("quiet.bin"))), std::vector<uint8_t>(400, 0x80));
}

// Two 65-byte GSM blocks plus 40 extra bytes. Only the two whole blocks are used, and each yields
// two frames of 38 bytes: two marker bytes, the 33-byte GSM frame, then three trailer bytes. The
// 40-byte tail is dropped.
TEST_F(Converters, POutputFramesGsmAndDropsAPartialBlock) {
    auto source = pcmSource(640);
    ASSERT_EQ(AnyToW49(source, file("gsm.wav")), kDone);
    std::vector<uint8_t> blocks = dataOf(file("gsm.wav"));
    ASSERT_EQ(blocks.size(), 2 * kGsmBlockBytes);
    std::vector<uint8_t> odd = blocks;
    odd.resize(blocks.size() + 40, 0x10);  // not a multiple of 65
    writeWave(file("odd.wav"), kTagGsm, odd);

    for (int gain : {12, 20}) {
        ASSERT_EQ(POutput(file("odd.wav"), file("out.bin"), gain), kDone);
        std::vector<uint8_t> stream = unshield(readBytes(file("out.bin")));
        ASSERT_EQ(stream.size(), 4u * 38u) << "gain " << gain;
        for (size_t f = 0; f < 4; ++f) {
            const uint8_t* frame = stream.data() + f * 38;
            EXPECT_EQ(frame[0], 0xFE);
            EXPECT_EQ(frame[1], 0xFE);
            EXPECT_EQ(frame[2] >> 4, 0xD);  // GSM frame signature
            EXPECT_EQ(frame[35], 0x00);
            EXPECT_EQ(frame[36], 0xA5);
            EXPECT_EQ(frame[37], 0xA5);
        }
        // At gain 12 the first frame's GSM bytes must equal the first frame unpacked from the
        // first block. At gain 20 only the framing is checked.
        if (gain == 12) {
            auto frames = unpackGsmBlock(std::span(blocks).first<kGsmBlockBytes>());
            EXPECT_TRUE(std::equal(frames[0].begin(), frames[0].end(), stream.begin() + 2));
        }
    }
}

// 100 samples is under the 256-sample minimum, so the call fails.
TEST_F(Converters, DOutputNeedsAtLeast256Samples) {
    writeWave(file("short.wav"), kTagPcm, std::vector<uint8_t>(100, 0x90));
    EXPECT_EQ(DOutput(file("short.wav"), file("out.bin"), 0, 12), kFailed);

    auto source = pcmSource(600);
    ASSERT_EQ(DOutput(source, file("out.bin"), 0, 31), kDone);
    std::vector<uint8_t> block = unshield(readBytes(file("out.bin")));
    ASSERT_EQ(block.size(), 256u);  // N = 512 samples, N/2 bytes
    // The first two output bytes are the first source sample as a little-endian 16-bit value, on
    // the (byte-128)*256 scale. The next two bytes are zero.
    std::vector<uint8_t> pcm = dataOf(source);
    int16_t first = static_cast<int16_t>((pcm[0] - 128) * 256);
    EXPECT_EQ(static_cast<int16_t>(block[0] | (block[1] << 8)), first);
    EXPECT_EQ(block[2], 0);
    EXPECT_EQ(block[3], 0);
    // A GSM source is refused even though it is long enough.
    writeWave(file("gsm.wav"), kTagGsm, std::vector<uint8_t>(650, 0));
    EXPECT_EQ(DOutput(file("gsm.wav"), file("out.bin"), 0, 12), kFailed);
}

// MakeDump returns 1 and copies the PCM data bytes as they are. It returns 2 for an A-law source
// and 0 when the source is missing.
TEST_F(Converters, MakeDumpCopiesPcmDataAndReportsOneOnSuccess) {
    auto source = pcmSource(300);
    ASSERT_EQ(MakeDump(source, file("piece.bin")), 1);
    EXPECT_EQ(readBytes(file("piece.bin")), dataOf(source));
    writeWave(file("alaw.wav"), kTagALaw, std::vector<uint8_t>(10, 0));
    EXPECT_EQ(MakeDump(file("alaw.wav"), file("piece.bin")), 2);
    EXPECT_EQ(MakeDump(file("missing.wav"), file("piece.bin")), 0);
}

// Pieces ~1.bin and ~3.bin exist and ~2.bin does not. The range 1 to 3 joins the pieces that exist
// in number order, giving 300 then 200 bytes in ~wav.bin.
TEST_F(Converters, MakePlayFileJoinsThePiecesThatExist) {
    auto work = folder_.path() / "TFD";
    std::filesystem::create_directory(work);
    pelmar::testing::writeFile(work / "~1.bin", std::string(300, '\x90'));
    pelmar::testing::writeFile(work / "~3.bin", std::string(200, '\x10'));
    ASSERT_EQ(MakePlayFile(folder_.path(), 1, 3, 1, 31), 1);
    std::vector<uint8_t> expected(300, 0x90);
    expected.insert(expected.end(), 200, 0x10);
    EXPECT_EQ(unshield(readBytes(work / "~wav.bin")), expected);

    // Each listed type succeeds on the same two pieces.
    for (int type : {3, 6, 7, 8, 9, 17}) {
        EXPECT_EQ(MakePlayFile(folder_.path(), 1, 3, type, 12), 1) << "type " << type;
    }
    EXPECT_EQ(MakePlayFile(folder_.path(), 4, 9, 1, 12), 0);  // nothing found
    EXPECT_EQ(MakePlayFile(folder_.path(), 1, 3, 5, 12), 0);  // unknown type
    std::filesystem::remove(work / "~1.bin");
    // Once ~1.bin is removed only the 200-byte piece remains, and type 17 refuses it.
    EXPECT_EQ(MakePlayFile(folder_.path(), 3, 3, 17, 12), 0);  // 200 samples: under one block
}

// The header is valid, but the file is zero-padded to one byte past kMaxVoiceFileBytes. The format
// check, a conversion and POutput all refuse it.
TEST_F(Converters, FilesOverTheSizeLimitAreRefused) {
    auto path = file("huge.wav");
    writeWave(path, kTagPcm, std::vector<uint8_t>(16, 0x80));
    std::filesystem::resize_file(path, kMaxVoiceFileBytes + 1);
    EXPECT_EQ(ChkFormat(path), 0);
    EXPECT_EQ(AULawToDVI(path, file("out.wav")), kFailed);
    EXPECT_EQ(POutput(path, file("out.bin"), 12), kFailed);
}

}  // namespace
}  // namespace pelmar::voice
