#include "pelmar/engine/frame_reader.h"
#include "pelmar/platform/dle_codes.h"

namespace pelmar::engine {

namespace {

constexpr char kAddressByte = static_cast<char>(0xFF);
// Enough of the tail to hold the start of the longest result line ("\r\nNO DIAL TONE").
constexpr size_t kResultLineTail = 16;

}  // namespace

FrameReadState FrameReader::feed(std::string_view bytes) {
    if (state_ != FrameReadState::incomplete) {
        // What comes after the decision belongs to the next reply.
        leftover_ += bytes;
        return state_;
    }
    if (phase_ == Phase::searching)
        search(bytes);
    if (phase_ == Phase::inFrame)
        readFrame(bytes);
    if (phase_ == Phase::afterFrame)
        readResult(bytes);
    return state_;
}

// The frame starts at the first 0xFF followed by a control octet 0x03 or 0x13. A complete
// result line that comes first (ERROR, NO CARRIER ...) ends the read without a frame. Both are
// looked for byte by byte, so whichever comes first on the line decides, however the bytes
// were split over reads.
void FrameReader::search(std::string_view& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (lastWasAddress_ && (c == 0x03 || c == 0x13)) {
            phase_ = Phase::inFrame;
            frame_.assign(1, kAddressByte);
            frame_ += c;
            text_.clear();
            bytes.remove_prefix(i + 1);
            return;
        }
        lastWasAddress_ = c == kAddressByte;
        text_ += c;
        // A result line is complete only with the character after its word.
        if (c == '\r' || c == ' ' || c == '/') {
            if (std::optional<ResultMatch> match = findResultWord(text_)) {
                result_ = match->word;
                leftover_ = text_.substr(match->end);
                leftover_ += bytes.substr(i + 1);
                state_ = FrameReadState::refused;
                bytes = {};
                return;
            }
        }
        // Noise cannot grow memory: keep the tail, where a result line may have begun.
        if (text_.size() > kMaxResultText)
            text_.erase(0, text_.size() - kResultLineTail);
    }
    bytes = {};
}

void FrameReader::readFrame(std::string_view& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        DleReader::Item item = dle_.step(static_cast<uint8_t>(bytes[i]));
        if (item.kind == DleReader::Kind::end) {
            frame_ += kDleEtx;
            phase_ = Phase::afterFrame;
            bytes.remove_prefix(i + 1);
            return;
        }
        // Events have no place inside a frame; they are dropped, as is all past the bound.
        if (item.kind != DleReader::Kind::data)
            continue;
        if (frame_.size() >= kMaxFrameBytes)
            tooLong_ = true;
        else
            frame_ += static_cast<char>(item.byte);
    }
    bytes = {};
}

// Only a whole result line after DLE ETX decides: "OK" inside frame bytes means nothing.
void FrameReader::readResult(std::string_view bytes) {
    text_ += bytes;
    std::optional<ResultMatch> match = findResultWord(text_);
    if (!match) {
        if (text_.size() > kMaxResultText)
            text_.erase(0, text_.size() - kResultLineTail);
        return;
    }
    result_ = match->word;
    leftover_ = text_.substr(match->end);
    state_ = (match->word == ResultWord::ok && !tooLong_) ? FrameReadState::frame
                                                          : FrameReadState::refused;
}

}  // namespace pelmar::engine
