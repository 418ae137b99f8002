/*
 * Builds the T.30 HDLC frames the engine sends and renders sent frames for the trace. BuildFrames
 * makes the whole FrameSet from the settings, passing each frame through makeFrame. makeFrame lays
 * out the address, control and FCF octets before the FIF and then applies DLE shielding.
 * rewriteDcs replaces only the DCS once the remote's capabilities are known, and sentFrameText
 * undoes the shielding to show a frame as hex.
 */
#include "pelmar/engine/t30_frames.h"

#include "pelmar/engine/frame_trace.h"
#include "pelmar/platform/dle_reader.h"

namespace pelmar::engine {

namespace {

std::string fieldText(const auto& field) {
    return std::string(reinterpret_cast<const char*>(field.data()), field.size());
}

}  // namespace

std::string makeFrame(uint8_t control, uint8_t fcfOctet, std::string_view fif) {
    std::string body;
    body.reserve(3 + fif.size());
    body += static_cast<char>(kAddress);
    body += static_cast<char>(control);
    body += static_cast<char>(fcfOctet);
    body += fif;
    return shieldDle(body, true);
}

FrameSet BuildFrames(const FrameSettings& settings) {
    FrameSet frames;
    // The rate offered in DIS and DCS comes from the modem's best rate, the recipient's limit and
    // the configured top speed together.
    frames.rate = limitedRate(settings.bestRate, settings.recipientLimit,
                              rateCodeOfBitsPerSecond(settings.maxFaxSpeed));
    frames.identityText = stationIdentityText(settings.identity);
    std::string identity = fieldText(identityField(settings.identity));
    frames.dis = makeFrame(kControlFinal, fcf::kDis, fieldText(disField(frames.rate)));
    frames.dcs =
        makeFrame(kControlFinal, fcf::kDcs, fieldText(dcsField(frames.rate, settings.fine)));
    // CSI and TSI are sent as non-final frames because a DIS or DCS follows them in the same
    // exchange.
    frames.csi = makeFrame(kControlMore, fcf::kCsi, identity);
    frames.tsi = makeFrame(kControlMore, fcf::kTsi, identity);
    frames.cfr = makeFrame(kControlFinal, fcf::kCfr);
    frames.ftt = makeFrame(kControlFinal, fcf::kFtt);
    frames.mcf = makeFrame(kControlFinal, fcf::kMcf);
    frames.pip = makeFrame(kControlFinal, fcf::kPip);
    frames.mps = makeFrame(kControlFinal, fcf::kMps);
    frames.eop = makeFrame(kControlFinal, fcf::kEop);
    frames.dcn = makeFrame(kControlFinal, settings.role == StationRole::transmitter
                                              ? fcf::kDcnFromTransmitter
                                              : fcf::kDcnFromReceiver);
    return frames;
}

void rewriteDcs(FrameSet& frames, int rate, bool fine, uint8_t scanTimeBits, uint8_t lengthBits) {
    frames.dcs = makeFrame(kControlFinal, fcf::kDcs,
                           fieldText(dcsField(rate, fine, scanTimeBits, lengthBits)));
}

std::string hexBytes(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        if (!text.empty())
            text += ' ';
        // Each byte gives two upper-case hex digits, with bytes separated by spaces: {0x0A, 0xFF}
        // gives "0A FF".
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

std::string sentFrameText(std::string_view frame, std::string_view identityText) {
    if (frame.size() < 5)
        return {};
    uint8_t code = static_cast<uint8_t>(frame[2]);
    std::string name(frameName(code));
    // Identity frames show the readable identity text instead of the field's reversed bytes.
    if (code == fcf::kCsi || code == fcf::kTsi)
        return " > " + name + " Frame: " + std::string(identityText);
    std::string unshielded, events;
    DleReader reader;
    reader.feed(frame, unshielded, events);
    return " > " + name + " Frame: " + hexBytes(unshielded);
}

}  // namespace pelmar::engine
