// GSM 06.10: frames equal to the reference tool's, and the wave format 49 packing equal to the
// reference library's own.
#include "pelmar/voice/gsm_codec.h"

#include <gsm.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pelmar/platform/process.h"
#include "pelmar/testing/temp_folder.h"
#include "signals.h"

namespace pelmar::voice {
namespace {

// One codec encodes every frame, so its state carries across frames. Samples past the last whole
// frame are dropped.
std::vector<GsmFrame> encodeFrames(const std::vector<int16_t>& signal) {
    GsmCodec codec;
    std::vector<GsmFrame> frames;
    for (size_t n = 0; n + kGsmFrameSamples <= signal.size(); n += kGsmFrameSamples) {
        frames.push_back(codec.encode(std::span(signal).subspan(n).first<kGsmFrameSamples>()));
    }
    return frames;
}

// The reference tool writes its output beside the input. A missing status means the process did
// not run, and error then says why. Our frames must match its file byte for byte, in order.
TEST(GsmCodec, FramesEqualTheReferenceToolOutput) {
    pelmar::testing::TempFolder folder;
    std::vector<int16_t> signal = testing::mixedSignal(3200);
    std::string raw(reinterpret_cast<const char*>(signal.data()), signal.size() * 2);
    auto input = folder / "speech.l";
    pelmar::testing::writeFile(input, raw);
    std::string error;
    // toast -l reads 16-bit linear samples in host order and writes speech.l.gsm beside them.
    auto status =
        runProcess({"toast", "-l", "-p", "-f", input.string()}, std::chrono::seconds(30), &error);
    ASSERT_TRUE(status.has_value()) << error;
    ASSERT_EQ(*status, 0);
    std::string expected = pelmar::testing::readFile(folder / "speech.l.gsm");

    std::vector<GsmFrame> frames = encodeFrames(signal);
    ASSERT_EQ(expected.size(), frames.size() * kGsmFrameBytes);
    for (size_t n = 0; n < frames.size(); ++n) {
        ASSERT_EQ(
            std::memcmp(frames[n].data(), expected.data() + n * kGsmFrameBytes, kGsmFrameBytes), 0)
            << "frame " << n;
    }
}

// The reference encoder runs with the WAV49 option set.
TEST(GsmCodec, BlockPackingEqualsTheLibrarysWave49Mode) {
    std::vector<int16_t> signal = testing::mixedSignal(3200);
    std::vector<uint8_t> ours = encodeGsmBlocks(signal);

    gsm reference = gsm_create();
    int one = 1;
    gsm_option(reference, GSM_OPT_WAV49, &one);
    std::vector<uint8_t> expected;
    // Two frames per block, rounded down to whole blocks, the same amount encodeGsmBlocks packs.
    size_t frames = signal.size() / kGsmBlockSamples * 2;
    for (size_t n = 0; n < frames * kGsmFrameSamples; n += kGsmFrameSamples) {
        std::vector<gsm_signal> frame(signal.begin() + n, signal.begin() + n + kGsmFrameSamples);
        // One block's size is enough for the at most 33 bytes kept from each frame.
        uint8_t out[kGsmBlockBytes];
        gsm_encode(reference, frame.data(), out);
        // The library writes 32 bytes for the first frame of a pair and 33 for the second.
        expected.insert(expected.end(), out, out + ((n / kGsmFrameSamples) % 2 == 0 ? 32 : 33));
    }
    gsm_destroy(reference);
    ASSERT_EQ(ours.size(), expected.size());
    EXPECT_EQ(ours, expected);
}

TEST(GsmCodec, UnpackingInvertsPacking) {
    std::vector<GsmFrame> frames = encodeFrames(testing::speechLike(1600));
    // Frames are taken in pairs. A trailing odd frame is skipped because a block holds exactly
    // two.
    for (size_t n = 0; n + 1 < frames.size(); n += 2) {
        auto block = packGsmBlock(frames[n], frames[n + 1]);
        auto back = unpackGsmBlock(block);
        EXPECT_EQ(back[0], frames[n]);
        EXPECT_EQ(back[1], frames[n + 1]);
    }
}

// The 64 trailing bytes are one short of a block and decode to nothing, so only two blocks of
// samples come back. 319 samples fill no block, so nothing is encoded.
TEST(GsmCodec, PartialBlocksAreDropped) {
    EXPECT_EQ(decodeGsmBlocks(std::vector<uint8_t>(2 * kGsmBlockBytes + 64, 0x5A)).size(),
              2 * kGsmBlockSamples);
    EXPECT_TRUE(encodeGsmBlocks(std::vector<int16_t>(319)).empty());
}

}  // namespace
}  // namespace pelmar::voice
