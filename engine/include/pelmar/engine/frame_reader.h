// Reads one received HDLC frame out of what the modem sends after "CONNECT" to AT+FRH=3:
// noise, the frame (DLE-shielded, closed by DLE ETX), then the result line that tells whether
// its checksum was good. Fed in pieces of any size; the result is the same however the bytes
// were split over reads.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "pelmar/engine/result_word.h"
#include "pelmar/platform/dle_reader.h"

namespace pelmar::engine {

// An HDLC frame is at most 256 octets with its checksum; anything longer is not a frame.
inline constexpr size_t kMaxFrameBytes = 260;
// Bytes kept while looking for a result line that is not there yet.
inline constexpr size_t kMaxResultText = 256;

enum class FrameReadState {
    incomplete,  // more bytes are needed
    frame,       // a frame and "OK": `frame()` holds it
    refused,     // a frame, or a result without one, that the modem did not confirm
};

class FrameReader {
  public:
    FrameReadState feed(std::string_view bytes);
    FrameReadState state() const { return state_; }

    // The frame unshielded: address, control, FCF, FIF, two checksum octets, DLE ETX.
    const std::string& frame() const { return frame_; }
    // The result word that closed the reply, when one came.
    std::optional<ResultWord> result() const { return result_; }
    // What followed the result line, with everything fed after it.
    const std::string& leftover() const { return leftover_; }
    bool sawFrameStart() const { return phase_ != Phase::searching; }

    void reset() { *this = FrameReader(); }

  private:
    enum class Phase { searching, inFrame, afterFrame };

    void search(std::string_view& bytes);
    void readFrame(std::string_view& bytes);
    void readResult(std::string_view bytes);

    Phase phase_ = Phase::searching;
    FrameReadState state_ = FrameReadState::incomplete;
    DleReader dle_;
    bool lastWasAddress_ = false;
    bool tooLong_ = false;
    std::string frame_;
    std::string text_;  // the text after DLE ETX, or the noise before a frame
    std::optional<ResultWord> result_;
    std::string leftover_;
};

}  // namespace pelmar::engine
