// IMA ADPCM blocks against SpanDSP's IMA4 coder, and hostile block headers.
#include "pelmar/voice/ima_adpcm.h"

#include <gtest/gtest.h>
#include <spandsp.h>

#include <vector>

#include "signals.h"

namespace pelmar::voice {
namespace {

TEST(ImaAdpcm, BlocksMatchReferenceCoder) {
    std::vector<int16_t> signal = testing::mixedSignal(8000);
    size_t blocks = signal.size() / kImaSamplesPerBlock;
    std::vector<uint8_t> ours = encodeImaBlocks(signal);
    ASSERT_EQ(ours.size(), blocks * kImaBlockBytes);

    // SpanDSP's IMA4 coder with chunk size 0 writes one header block per call and carries the
    // step index from call to call, as the wave layout does.
    ima_adpcm_state_t* state = ima_adpcm_init(nullptr, IMA_ADPCM_IMA4, 0);
    std::vector<uint8_t> expected(kImaBlockBytes);
    for (size_t n = 0; n < blocks; ++n) {
        int bytes =
            ima_adpcm_encode(state, expected.data(), signal.data() + n * kImaSamplesPerBlock,
                             static_cast<int>(kImaSamplesPerBlock));
        ASSERT_EQ(bytes, static_cast<int>(kImaBlockBytes));
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), ours.begin() + n * kImaBlockBytes))
            << "block " << n;
    }
    ima_adpcm_free(state);

    ima_adpcm_state_t* decoder = ima_adpcm_init(nullptr, IMA_ADPCM_IMA4, 0);
    std::vector<int16_t> decoded = decodeImaBlocks(ours);
    ASSERT_EQ(decoded.size(), blocks * kImaSamplesPerBlock);
    std::vector<int16_t> reference(kImaSamplesPerBlock + 8);
    for (size_t n = 0; n < blocks; ++n) {
        int samples = ima_adpcm_decode(decoder, reference.data(), ours.data() + n * kImaBlockBytes,
                                       static_cast<int>(kImaBlockBytes));
        ASSERT_EQ(samples, static_cast<int>(kImaSamplesPerBlock));
        ASSERT_TRUE(std::equal(reference.begin(), reference.begin() + samples,
                               decoded.begin() + n * kImaSamplesPerBlock))
            << "block " << n;
    }
    ima_adpcm_free(decoder);
}

TEST(ImaAdpcm, HostileStepIndexIsClampedNotOverrun) {
    std::vector<uint8_t> block(kImaBlockBytes, 0x77);
    block[0] = 0x00;
    block[1] = 0x80;  // first sample −32768
    block[2] = 200;   // step index far past the table
    std::vector<int16_t> out;
    decodeImaBlock(block, out);
    ASSERT_EQ(out.size(), kImaSamplesPerBlock);
    // The clamped index 88 gives the largest step, 32767: code 7 adds 32767 × 15/8 (in
    // shifts: 4095 + 32767 + 16383 + 8191), and the next code 7 saturates.
    EXPECT_EQ(out[1], -32768 + 4095 + 32767 + 16383 + 8191);
    EXPECT_EQ(out[2], 32767);
    EXPECT_EQ(ImaAdpcmCodec(0, 200).stepIndex(), kImaMaxStepIndex);
    EXPECT_EQ(ImaAdpcmCodec(0, -5).stepIndex(), 0);
}

TEST(ImaAdpcm, ShortAndPartialBlocksDecodeOnlyWhatTheyHold) {
    std::vector<int16_t> out;
    decodeImaBlock(std::vector<uint8_t>{1, 2, 3}, out);
    EXPECT_TRUE(out.empty());
    decodeImaBlock(std::vector<uint8_t>{1, 0, 0, 0, 0x11}, out);
    EXPECT_EQ(out.size(), 3u);
    // 600 bytes: two whole blocks and a partial third of 88 bytes.
    EXPECT_EQ(decodeImaBlocks(std::vector<uint8_t>(600, 0x88)).size(),
              2 * kImaSamplesPerBlock + 1 + 2 * (88 - kImaHeaderBytes));
}

TEST(ImaAdpcm, FinalPartialBlockOfSamplesIsDropped) {
    EXPECT_EQ(encodeImaBlocks(std::vector<int16_t>(kImaSamplesPerBlock * 2 + 504)).size(),
              2 * kImaBlockBytes);
    EXPECT_TRUE(encodeImaBlocks(std::vector<int16_t>(504)).empty());
}

}  // namespace
}  // namespace pelmar::voice
