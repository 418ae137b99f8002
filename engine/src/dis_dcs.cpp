#include "pelmar/engine/dis_dcs.h"

#include <algorithm>

namespace pelmar::engine {

namespace {

struct RateRow {
    int rate;
    uint8_t dcsOctet;  // normal resolution; fine adds kFineBit
};

// Bit 10 set (receive), bit 9 clear: a DCS announces no document to be polled.
constexpr std::array<RateRow, 6> kRateTable{{
    {kRate14400, 0x22},
    {kRate12000, 0x2A},
    {kRate9600, 0x06},
    {kRate7200, 0x0E},
    {kRate4800, 0x0A},
    {kRate2400, 0x02},
}};

// The V.17 codes for 9600 and 7200 that a remote transmitter may ask for.
constexpr uint8_t kV17At9600 = 0x24;
constexpr uint8_t kV17At7200 = 0x2C;

}  // namespace

int rateCodeOfBitsPerSecond(int bitsPerSecond) {
    int code = bitsPerSecond / 100;
    if (code == 120)
        return kRate12000;
    if (code == 144)
        return kRate14400;
    return code;
}

int limitedRate(int bestRate, int recipientLimit, int maxFaxSpeedCode) {
    int limit = bestRate;
    if (recipientLimit > 0)
        limit = std::min(limit, recipientLimit);
    if (maxFaxSpeedCode > 0)
        limit = std::min(limit, maxFaxSpeedCode);
    for (const RateRow& row : kRateTable)
        if (row.rate <= limit)
            return row.rate;
    return kRate2400;
}

uint8_t dcsLengthForDis(uint8_t lengthBits) {
    switch (lengthBits & kLengthBits) {
        case kLengthUnlimited:
            return kLengthUnlimited;
        case kLengthB4:
            return kLengthB4;
        default:  // A4 only, or the invalid combination of both bits
            return kLengthA4;
    }
}

DisDcsField disField(int bestRate) {
    // Octet 2: bit 10 (receive) and the modulations up to the best rate, with fallback, and
    // fine resolution. Bit 9 stays clear: there is no document here to be polled.
    uint8_t octet2 = 0x4A;  // V.27 ter
    if (bestRate >= kRate12000)
        octet2 = 0x6E;  // V.27 ter, V.29, V.17
    else if (bestRate >= kRate7200)
        octet2 = 0x4E;  // V.27 ter and V.29
    // Octet 3: width 215 mm, A4 and B4 (a received page is bounded, so not unlimited), no
    // minimum scan line time. Octet 6, the last: metric resolution preferred, no extend bit.
    return {0x00,       octet2,     static_cast<uint8_t>(kExtendBit | kScanTime0 | kLengthB4),
            kExtendBit, kExtendBit, 0x10};
}

std::optional<uint8_t> dcsRateOctet(int rate, bool fine) {
    for (const RateRow& row : kRateTable)
        if (row.rate == rate)
            return static_cast<uint8_t>(row.dcsOctet | (fine ? kFineBit : 0));
    return std::nullopt;
}

// Octet 6, the last sent, carries no extend bit and nothing else: fine resolution is bit 15
// of octet 2, and metric resolution (bit 44 clear) is what the pages are.
DisDcsField dcsField(int rate, bool fine, uint8_t scanTimeBits, uint8_t lengthBits) {
    uint8_t octet2 = dcsRateOctet(rate, fine).value_or(*dcsRateOctet(kRate2400, fine));
    uint8_t octet3 =
        static_cast<uint8_t>(kExtendBit | (scanTimeBits & 0x70) | (lengthBits & kLengthBits));
    return {0x00, octet2, octet3, kExtendBit, kExtendBit, 0x00};
}

std::optional<int> rateOfDcsOctet(uint8_t octet2) {
    uint8_t bits = octet2 & kRateBits;
    for (const RateRow& row : kRateTable)
        if ((row.dcsOctet & kRateBits) == bits)
            return row.rate;
    if (bits == kV17At9600)
        return kRate9600V17;
    if (bits == kV17At7200)
        return kRate7200V17;
    return std::nullopt;
}

namespace {

// A frame as read ends in two checksum octets and DLE ETX after its FIF.
constexpr size_t kFrameOverhead = 3 + 2 + 2;

size_t fifLength(std::string_view frame) {
    return frame.size() > kFrameOverhead ? frame.size() - kFrameOverhead : 0;
}

}  // namespace

// Positions count from 0 at the address octet: FIF octet 2 is at 4, octet 3 at 5. Octets
// the frame does not hold are never read: the checksum is not a field.
std::optional<RemoteDis> readRemoteDis(std::string_view frame) {
    if (fifLength(frame) < 3)
        return std::nullopt;
    uint8_t octet2 = static_cast<uint8_t>(frame[4]);
    uint8_t octet3 = static_cast<uint8_t>(frame[5]);
    return RemoteDis{(octet2 & kFineBit) != 0, static_cast<uint8_t>(octet2 & 0x3E),
                     static_cast<uint8_t>(octet3 & kLengthBits),
                     static_cast<uint8_t>(octet3 & 0x70)};
}

std::optional<RemoteDcs> readRemoteDcs(std::string_view frame) {
    if (fifLength(frame) < 2)
        return std::nullopt;
    uint8_t octet2 = static_cast<uint8_t>(frame[4]);
    return RemoteDcs{(octet2 & kFineBit) != 0, rateOfDcsOctet(octet2)};
}

}  // namespace pelmar::engine
