// Wave headers the library writes, and the bounds-checked reader on odd and hostile files.
#include "pelmar/voice/wave_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pelmar/voice/stream_type.h"

namespace pelmar::voice {
namespace {

using namespace std::string_literals;

std::vector<uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

std::string le16(uint32_t v) {
    return {char(v & 0xFF), char((v >> 8) & 0xFF)};
}
std::string le32(uint32_t v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}
std::string chunk(const std::string& id, const std::string& body) {
    // Builds a chunk from its id, its little-endian body length, the body and one zero pad byte
    // when the length is odd. The pad is not counted in the length, so a 3-byte body takes 8+3+1 =
    // 12 bytes.
    return id + le32(static_cast<uint32_t>(body.size())) + body + (body.size() % 2 ? "\0"s : ""s);
}

std::string pcmFormat() {
    // A 16-byte PCM format body: tag 1, mono, 8000 Hz, 8000 bytes per second, block align 1, 8
    // bits.
    return le16(1) + le16(1) + le32(8000) + le32(8000) + le16(1) + le16(8);
}

std::string riff(const std::string& chunks) {
    // The RIFF length covers "WAVE" plus all chunks.
    return "RIFF" + le32(static_cast<uint32_t>(chunks.size() + 4)) + "WAVE" + chunks;
}

TEST(WaveHeader, LayoutsAreByteExact) {
    struct Case {
        int tag;
        uint32_t dataLength;
        std::string expected;
    };
    // The PCM header is 46 bytes, so its RIFF size is 46-8+100 = 138; A-law adds a 12-byte fact
    // chunk, giving 150. IMA and GSM headers are 60 bytes with a 20-byte fmt body: 60-8+512 = 564
    // and 60-8+130 = 182.
    std::vector<Case> cases = {
        {kTagPcm, 100,
         "RIFF" + le32(138) + "WAVE" + "fmt " + le32(18) + le16(1) + le16(1) + le32(8000) +
             le32(8000) + le16(1) + le16(8) + le16(0) + "data" + le32(100)},
        {kTagALaw, 100,
         "RIFF" + le32(150) + "WAVE" + "fmt " + le32(18) + le16(6) + le16(1) + le32(8000) +
             le32(8000) + le16(1) + le16(8) + le16(0) + "fact" + le32(4) + le32(100) + "data" +
             le32(100)},
        {kTagIma, 512,
         "RIFF" + le32(564) + "WAVE" + "fmt " + le32(20) + le16(17) + le16(1) + le32(8000) +
             le32(4055) + le16(256) + le16(4) + le16(2) + le16(505) + "fact" + le32(4) +
             le32(1010) + "data" + le32(512)},
        {kTagGsm, 130,
         "RIFF" + le32(182) + "WAVE" + "fmt " + le32(20) + le16(49) + le16(1) + le32(8000) +
             le32(1625) + le16(65) + le16(0) + le16(2) + le16(320) + "fact" + le32(4) + le32(640) +
             "data" + le32(130)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(makeWaveHeader(c.tag, c.dataLength), bytesOf(c.expected)) << "tag " << c.tag;
    }
    // Both block formats keep the 60-byte header even with no data.
    EXPECT_EQ(makeWaveHeader(kTagIma, 0).size(), 60u);
    EXPECT_EQ(makeWaveHeader(kTagGsm, 0).size(), 60u);
    // Tag 3 is not one the writer supports, so it gets an empty header.
    EXPECT_TRUE(makeWaveHeader(3, 10).empty());
}

TEST(WaveHeader, ImaFactCountIsTheTruncatedProduct) {
    // Each expected count is the fractional product rounded down, never to the nearest.
    EXPECT_EQ(imaFactSampleCount(512), 1010u);  // 1010.11
    EXPECT_EQ(imaFactSampleCount(256), 505u);   // 505.06
    EXPECT_EQ(imaFactSampleCount(1000000), 1972879u);
}

TEST(WaveReader, WalksPastDataInsideListChunkAndStopsAtTheDataLength) {
    // The LIST body holds a fake "data" id. A correct walk skips the whole LIST by its length,
    // reaches the real 3-byte data chunk and ignores the junk chunk after it.
    std::string list = chunk("LIST", "INFOdata" + le32(2) + "xx");
    std::string file = riff(chunk("fmt ", pcmFormat()) + list + chunk("data", "\x01\x02\x03"s) +
                            chunk("junk", "trailing chunk"));
    auto bytes = bytesOf(file);
    auto info = readWaveHeader(bytes);
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->chunkWalkFailed);
    EXPECT_EQ(info->formatTag, 1);
    EXPECT_EQ(info->sampleRate, 8000u);
    EXPECT_EQ(info->bitsPerSample, 8);
    EXPECT_EQ(std::vector<uint8_t>(info->data.begin(), info->data.end()),
              (std::vector<uint8_t>{1, 2, 3}));
}

TEST(WaveReader, DataLengthPastTheEndIsCutToTheFile) {
    // The data chunk claims 1000 bytes but only 3 follow, so the data view is cut to 3.
    std::string file = riff(chunk("fmt ", pcmFormat())) + "data" + le32(1000) + "abc";
    auto bytes = bytesOf(file);
    auto info = readWaveHeader(bytes);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->data.size(), 3u);
}

TEST(WaveReader, FallsBackToTheFixedLayoutAndScanWhenTheWalkFails) {
    // A broken format chunk length: the usual offsets still hold the format.
    std::string file =
        riff("fmt " + le32(0xFFFFFF00) + pcmFormat() + le16(0)) + "data" + le32(2) + "zz" + "tail";
    auto bytes = bytesOf(file);
    auto info = readWaveHeader(bytes);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->chunkWalkFailed);
    EXPECT_EQ(info->formatTag, 1);
    EXPECT_EQ(info->sampleRate, 8000u);
    EXPECT_EQ(info->data.size(), 6u);  // to the end of the file, as the scan always did
}

TEST(WaveReader, EveryTruncationOfAFileIsReadWithinItsBounds) {
    std::string file = riff(chunk("fmt ", pcmFormat() + le16(0)) + chunk("LIST", "INFOdata") +
                            chunk("data", std::string(40, 'x')));
    // Every prefix from empty to the whole file is read. Prefixes under 4 bytes lack "RIFF" and
    // must be rejected, and longer ones must give a data view wholly inside the buffer.
    for (size_t length = 0; length <= file.size(); ++length) {
        std::vector<uint8_t> bytes(file.begin(), file.begin() + length);
        auto info = readWaveHeader(bytes);
        if (length < 4) {
            EXPECT_FALSE(info);
            continue;
        }
        ASSERT_TRUE(info);
        if (!info->data.empty()) {
            EXPECT_GE(info->data.data(), bytes.data());
            EXPECT_LE(info->data.data() + info->data.size(), bytes.data() + bytes.size());
        }
    }
}

TEST(WaveReader, RejectsWhatIsNotRiff) {
    // A bare "RIFF" is accepted with format tag 0 and no data, while a shorter prefix or another
    // magic is rejected.
    EXPECT_FALSE(readWaveHeader(bytesOf("RIF")));
    EXPECT_FALSE(readWaveHeader(bytesOf("RIFX....WAVE")));
    auto info = readWaveHeader(bytesOf("RIFF"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->formatTag, 0);
    EXPECT_TRUE(info->data.empty());
}

}  // namespace
}  // namespace pelmar::voice
