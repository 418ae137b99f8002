// The HDLC control frames the engine sends, byte for byte as written to the modem: address
// 0xFF, control 0x03 (more frames follow) or 0x13 (final frame), FCF, FIF, then DLE ETX, on
// which the modem appends the checksum and the closing flag.
#pragma once

#include <cstdint>
#include <string>

#include "pelmar/engine/dis_dcs.h"
#include "pelmar/engine/station_identity.h"

namespace pelmar::engine {

inline constexpr uint8_t kAddress = 0xFF;
inline constexpr uint8_t kControlMore = 0x03;
inline constexpr uint8_t kControlFinal = 0x13;

// Frame control fields as the modem carries them. The first bit on the line is the octet's
// 0x01: in the frames of the initial identification (DIS, CSI, NSF and the polling
// commands DTC, CIG, NSC) it tells those kinds apart; in every other frame it is the X bit,
// 1 in the frames of the station that received a valid DIS (the calling station here).
namespace fcf {
inline constexpr uint8_t kNsf = 0x20;
inline constexpr uint8_t kCsi = 0x40;
inline constexpr uint8_t kDis = 0x80;
inline constexpr uint8_t kNsc = 0x21;
inline constexpr uint8_t kCig = 0x41;
inline constexpr uint8_t kDtc = 0x81;
inline constexpr uint8_t kTsi = 0x43;
inline constexpr uint8_t kDcs = 0x83;
inline constexpr uint8_t kCfr = 0x84;
inline constexpr uint8_t kFtt = 0x44;
inline constexpr uint8_t kMcf = 0x8C;
inline constexpr uint8_t kRtn = 0x4C;
inline constexpr uint8_t kRtp = 0xCC;
inline constexpr uint8_t kPip = 0xAC;
inline constexpr uint8_t kPin = 0x2C;
inline constexpr uint8_t kMps = 0x4F;
inline constexpr uint8_t kEop = 0x2F;
inline constexpr uint8_t kEom = 0x8F;
inline constexpr uint8_t kRr = 0x6E;
inline constexpr uint8_t kRnr = 0xEC;
inline constexpr uint8_t kCrp = 0x1A;
inline constexpr uint8_t kDcnFromTransmitter = 0xFB;
inline constexpr uint8_t kDcnFromReceiver = 0xFA;
}  // namespace fcf

// Whether the first bit of a frame control field is the X bit: in the initial identification
// frames (the octet's bits 0x0E clear) it is part of the kind.
constexpr bool hasXBit(uint8_t fcf) {
    return (fcf & 0x0E) != 0;
}

// The kind of a received frame: the FCF without its X bit, which tells only who sent it. A
// DTC stays a DTC and a CIG a CIG; they are not a DIS or a CSI.
constexpr uint8_t frameKind(uint8_t fcf) {
    return hasXBit(fcf) ? static_cast<uint8_t>(fcf & 0xFE) : fcf;
}

enum class StationRole { transmitter, receiver };

// What the frames of a session are built from.
struct FrameSettings {
    StationRole role = StationRole::transmitter;
    int bestRate = kRate14400;  // the modem's best fax rate code
    int recipientLimit = 0;     // per-recipient rate code limit when sending; 0 none
    int maxFaxSpeed = 0;        // "MaxFaxSpeed" in bit/s; 0 none
    bool fine = false;          // the wish for fine resolution
    StationIdentitySettings identity;
};

// Every frame of a session, ready to write, and the texts the trace shows for the sent ones.
struct FrameSet {
    int rate = kRate2400;      // the best rate after the limits
    std::string identityText;  // the station identity for display
    std::string dis, dcs, csi, tsi, cfr, ftt, mcf, pip, mps, eop, dcn;
};

// One frame: FF, control, FCF, FIF, DLE ETX, with every 0x10 of the frame doubled so that the
// modem takes it as data.
std::string makeFrame(uint8_t control, uint8_t fcf, std::string_view fif = {});

FrameSet BuildFrames(const FrameSettings& settings);

// Rewrites the DCS of a set for a rate, resolution and scan time (after a DIS or an FTT).
void rewriteDcs(FrameSet& frames, int rate, bool fine, uint8_t scanTimeBits, uint8_t lengthBits);

// The event text of a sent frame: " > DIS Frame: FF 13 80 ..." (the frame's own bytes, without
// the shielding DLE and without DLE ETX); CSI and TSI show the station identity instead.
std::string sentFrameText(std::string_view frame, std::string_view identityText);

// Bytes as two upper-case hex digits each, separated by blanks.
std::string hexBytes(std::string_view bytes);

}  // namespace pelmar::engine
