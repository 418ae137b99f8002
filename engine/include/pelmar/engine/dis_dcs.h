// The DIS and DCS information fields: the rate and resolution tables, the fields the engine
// sends, and what it reads from the remote station's DIS and DCS.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pelmar::engine {

inline constexpr size_t kDisDcsOctets = 6;
using DisDcsField = std::array<uint8_t, kDisDcsOctets>;

// Class 1 modulation codes of the fax rates (AT+FTM / AT+FRM), long training.
inline constexpr int kRate14400 = 145;
inline constexpr int kRate12000 = 121;
inline constexpr int kRate9600 = 96;
inline constexpr int kRate7200 = 72;
inline constexpr int kRate4800 = 48;
inline constexpr int kRate2400 = 24;
// V.17 at 9600 and 7200, which a remote transmitter may choose in its DCS.
inline constexpr int kRate9600V17 = 97;
inline constexpr int kRate7200V17 = 73;

// Octet 2 (T.30 bits 9-16): bit 15 asks for or offers fine resolution.
inline constexpr uint8_t kFineBit = 0x40;
// Bits 11-14: the modulation and rate.
inline constexpr uint8_t kRateBits = 0x3C;
// Bit 10: the station can receive a fax.
inline constexpr uint8_t kReceiveBit = 0x02;

// Octets 3 to 5 end with the extend bit: another octet follows. The last octet sent has it
// clear.
inline constexpr uint8_t kExtendBit = 0x80;

// Octet 3, bits 21-23 of a DCS: the minimum scan line time, 0, 5, 10, 20 or 40 ms.
inline constexpr uint8_t kScanTime0 = 0x70;
inline constexpr uint8_t kScanTime5 = 0x10;
inline constexpr uint8_t kScanTime10 = 0x20;
inline constexpr uint8_t kScanTime20 = 0x00;
inline constexpr uint8_t kScanTime40 = 0x40;

// Octet 3, bits 19-20: the recording length. In a DIS, bit 19 offers unlimited length and
// bit 20 A4 and B4 (neither: A4 only); a DCS sets the one it uses.
inline constexpr uint8_t kLengthBits = 0x0C;
inline constexpr uint8_t kLengthA4 = 0x00;
inline constexpr uint8_t kLengthUnlimited = 0x04;
inline constexpr uint8_t kLengthB4 = 0x08;

// The length a DCS asks for against a DIS offering `lengthBits`: the longest it offers, so
// that no page the remote can take is cut; never one it does not offer.
uint8_t dcsLengthForDis(uint8_t lengthBits);

// "MaxFaxSpeed" (bit/s) as a rate code: 9600 → 96, 12000 → 121, 14400 → 145.
int rateCodeOfBitsPerSecond(int bitsPerSecond);

// The best table rate at or below each of the limits that is above 0 (the per-recipient
// limit, "MaxFaxSpeed" as a rate code). A limit between table rates takes the lower one.
int limitedRate(int bestRate, int recipientLimit, int maxFaxSpeedCode);

// The fields the engine sends.
DisDcsField disField(int bestRate);
DisDcsField dcsField(int rate, bool fine, uint8_t scanTimeBits = kScanTime0,
                     uint8_t lengthBits = kLengthA4);
// DCS octet 2 for a rate of the table; nothing for any other code.
std::optional<uint8_t> dcsRateOctet(int rate, bool fine);

// The rate code a DCS octet 2 asks for, from bits 11-14 only (bits 9 and 10 vary between
// stations); nothing for a code the engine cannot receive.
std::optional<int> rateOfDcsOctet(uint8_t octet2);

// What a received DIS offers. `frame` is the frame as read: address, control, FCF, FIF ...
struct RemoteDis {
    bool fine = false;
    uint8_t rateBits = 0;      // octet 2 & 0x3E: receiver operation and rates
    uint8_t lengthBits = 0;    // octet 3 & 0x0C
    uint8_t scanTimeBits = 0;  // octet 3 & 0x70
};
std::optional<RemoteDis> readRemoteDis(std::string_view frame);

struct RemoteDcs {
    bool fine = false;
    std::optional<int> rate;
};
std::optional<RemoteDcs> readRemoteDcs(std::string_view frame);

}  // namespace pelmar::engine
