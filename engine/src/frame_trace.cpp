#include "pelmar/engine/frame_trace.h"

#include "pelmar/engine/station_identity.h"

namespace pelmar::engine {

namespace {

// Every value a frame kind arrives with: both values (X bit clear and set) of the kinds that
// carry an X bit; one value of the initial identification frames, where that bit tells DIS
// from DTC, CSI from CIG and NSF from NSC.
constexpr NamedFrame kNames[] = {
    {0x20, "NSF"},     {0x40, "CSI"},     {0x80, "DIS"},     {0x21, "NSC"}, {0x41, "CIG"},
    {0x81, "DTC"},     {0xC1, "PWD"},     {0xA1, "SEP"},     {0x42, "TSI"}, {0x43, "TSI"},
    {0x82, "DCS"},     {0x83, "DCS"},     {0x22, "NSS"},     {0x23, "NSS"}, {0xC2, "SUB"},
    {0xC3, "SUB"},     {0xA2, "SID"},     {0xA3, "SID"},     {0x84, "CFR"}, {0x85, "CFR"},
    {0x44, "FTT"},     {0x45, "FTT"},     {0x8C, "MCF"},     {0x8D, "MCF"}, {0xFC, "FDM"},
    {0xFD, "FDM"},     {0xCC, "RTP"},     {0xCD, "RTP"},     {0xAC, "PIP"}, {0xAD, "PIP"},
    {0x2C, "PIN"},     {0x2D, "PIN"},     {0x4C, "RTN"},     {0x4D, "RTN"}, {0x2E, "EOP"},
    {0x2F, "EOP"},     {0x3E, "PRI-EOP"}, {0x3F, "PRI-EOP"}, {0x4E, "MPS"}, {0x4F, "MPS"},
    {0x5E, "PRI-MPS"}, {0x5F, "PRI-MPS"}, {0x8E, "EOM"},     {0x8F, "EOM"}, {0x9E, "PRI-EOM"},
    {0x9F, "PRI-EOM"}, {0x1E, "EOS"},     {0x1F, "EOS"},     {0xFA, "DCN"}, {0xFB, "DCN"},
    {0x1A, "CRP"},     {0x1B, "CRP"},     {0xCA, "FNV"},     {0xCB, "FNV"}, {0x12, "CTC"},
    {0x13, "CTC"},     {0xC4, "CTR"},     {0xC5, "CTR"},     {0xBE, "PPS"}, {0xBF, "PPS"},
    {0xCE, "EOR"},     {0xCF, "EOR"},     {0x6E, "RR"},      {0x6F, "RR"},  {0xEC, "RNR"},
    {0xED, "RNR"},     {0xBC, "PPR"},     {0xBD, "PPR"},     {0x1C, "ERR"}, {0x1D, "ERR"},
};

// The two checksum octets and DLE ETX that end a frame as read.
constexpr size_t kFrameTail = 4;
constexpr size_t kIdentityStart = 3;

// CSI, CIG and TSI carry a station identity; a DTC is a capabilities frame like a DIS.
bool isIdentityFrame(uint8_t fcf) {
    return fcf == 0x40 || fcf == 0x41 || fcf == 0x42 || fcf == 0x43;
}

}  // namespace

std::span<const NamedFrame> namedFrames() {
    return kNames;
}

std::string_view frameName(uint8_t fcf) {
    for (const NamedFrame& named : kNames)
        if (named.fcf == fcf)
            return named.name;
    return {};
}

FrameDescription describeFrame(std::string_view frame) {
    FrameDescription description;
    if (frame.empty()) {
        description.text = "Not defined";
        return description;
    }
    uint8_t control = frame.size() > 1 ? static_cast<uint8_t>(frame[1]) : 0;
    uint8_t code = frame.size() > 2 ? static_cast<uint8_t>(frame[2]) : 0;
    description.code = static_cast<uint16_t>(control + 256 * code);
    // Bytes before the checksum: the address up to the last FIF octet.
    size_t body = frame.size() > kFrameTail ? frame.size() - kFrameTail : 0;
    if (isIdentityFrame(code)) {
        if (body > kIdentityStart)
            description.text =
                remoteIdentityText(frame.substr(kIdentityStart, body - kIdentityStart));
        return description;
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < body && description.text.size() <= kFrameHexTextLimit; ++i) {
        auto b = static_cast<unsigned char>(frame[i]);
        description.text += kDigits[b >> 4];
        description.text += kDigits[b & 0x0F];
        description.text += ' ';
    }
    return description;
}

int FrameDefine(std::string_view frame, std::string& text) {
    FrameDescription description = describeFrame(frame);
    text = std::move(description.text);
    return description.code;
}

std::string receivedFrameLine(const TraceTime& time, uint8_t fcf, std::string_view text) {
    std::string_view name = frameName(fcf);
    if (name.empty())
        return {};
    return eventLine(time, " < " + std::string(name) + " Frame: " + std::string(text));
}

}  // namespace pelmar::engine
