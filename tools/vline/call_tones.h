// The exchange's call progress tones (dial, ring-back, busy) by country, made with SpanDSP's
// tone generator, and the cadences a voice modem listens for.
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct tone_gen_state_s;

namespace vline {

enum class ToneCountry { ru, us };
enum class CallTone { none, dial, ringBack, busy };

struct ToneShape {
    int f1 = 0, f2 = 0;       // Hz; f2 0 for a single tone
    int onMs = 0, offMs = 0;  // offMs 0: continuous
};

ToneShape toneShape(ToneCountry country, CallTone tone);

// Plays one call tone, block by block, at a telephone level.
class CallToneSource {
  public:
    CallToneSource(ToneCountry country, CallTone tone);
    ~CallToneSource();
    CallToneSource(const CallToneSource&) = delete;
    CallToneSource& operator=(const CallToneSource&) = delete;
    CallTone tone() const { return tone_; }
    void fill(std::span<int16_t> out);

  private:
    CallTone tone_;
    tone_gen_state_s* gen_ = nullptr;
};

}  // namespace vline
