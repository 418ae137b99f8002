// Whether a called party answered with a voice: listening to the line after dialling, a voice
// is sound that is neither quiet nor a ring-back tone (425 Hz; 440 + 480 Hz; 400 + 450 Hz)
// for a good part of a second. Silence and a ring-back in any of those bands never count, so a
// line that rings out or answers in silence is not "delivered".
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace pelmar::engine {

// How long a scheduled voice call listens for the answer: a ring-back cadence is up to 6 s, and
// the called party may let it ring several times.
inline constexpr std::chrono::seconds kVoiceAnswerWatch{30};

class VoiceAnswerWatch {
  public:
    // 8000 Hz 16-bit samples as they come; true once a voice answered (and from then on).
    bool feed(std::span<const int16_t> samples);

    bool answered() const { return answered_; }
    bool ringBackHeard() const { return ringBackHeard_; }
    // The samples fed until the answer was recognised (or so far).
    std::uint64_t samplesFed() const { return fed_; }

  private:
    enum class Frame { quiet, tone, sound };
    Frame classify(std::span<const int16_t> frame) const;
    void note(Frame frame);

    std::vector<int16_t> pending_;
    std::deque<Frame> recent_;
    int framesSinceTone_ = 1000;
    bool answered_ = false;
    bool ringBackHeard_ = false;
    std::uint64_t fed_ = 0;
};

}  // namespace pelmar::engine
