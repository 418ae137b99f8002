// G.711 against SpanDSP's implementation, over every input.
#include "pelmar/voice/g711.h"

#include <gtest/gtest.h>
#include <spandsp.h>

namespace pelmar::voice {
namespace {

TEST(G711, EncodersAgreeWithReferenceForEveryLinearValue) {
    for (int linear = -32768; linear <= 32767; ++linear) {
        auto sample = static_cast<int16_t>(linear);
        ASSERT_EQ(linearToALaw(sample), linear_to_alaw(sample)) << linear;
        ASSERT_EQ(linearToMuLaw(sample), linear_to_ulaw(sample)) << linear;
    }
}

TEST(G711, DecodersAndDirectTablesAgreeWithReferenceForEveryCode) {
    for (int code = 0; code < 256; ++code) {
        auto byte = static_cast<uint8_t>(code);
        EXPECT_EQ(aLawToLinear(byte), alaw_to_linear(byte)) << code;
        EXPECT_EQ(muLawToLinear(byte), ulaw_to_linear(byte)) << code;
        EXPECT_EQ(aLawToMuLaw(byte), alaw_to_ulaw(byte)) << code;
        EXPECT_EQ(muLawToALaw(byte), ulaw_to_alaw(byte)) << code;
    }
}

TEST(G711, DirectTablesDifferFromDecodeAndReencode) {
    // The recommendation's tables are not a plain decode and encode: code 0x7F (µ-law zero
    // just below the sign) goes to A-law 0x55, where decoding would give the positive 0xD5.
    EXPECT_EQ(muLawToALaw(0x7F), 0x55);
    EXPECT_EQ(linearToALaw(muLawToLinear(0x7F)), 0xD5);
}

}  // namespace
}  // namespace pelmar::voice
