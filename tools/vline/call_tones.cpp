/*
 * Maps a country and a call tone to frequencies and a cadence. Each source makes one SpanDSP tone
 * generator with -13 dBm0 per frequency, and fill copies its samples block by block.
 */
#include "call_tones.h"

#include <algorithm>

#include "spandsp_api.h"

namespace vline {

namespace {
constexpr int kToneLevelDbm0 = -13;
}

ToneShape toneShape(ToneCountry country, CallTone tone) {
    bool ru = country == ToneCountry::ru;
    switch (tone) {
        case CallTone::dial:
            // Russian tones are a single 425 Hz; US tones are pairs, e.g. busy is 480 + 620 Hz,
            // 500 ms on and 500 ms off.
            return ru ? ToneShape{425, 0, 1000, 0} : ToneShape{350, 440, 1000, 0};
        case CallTone::ringBack:
            return ru ? ToneShape{425, 0, 1000, 4000} : ToneShape{440, 480, 2000, 4000};
        case CallTone::busy:
            return ru ? ToneShape{425, 0, 400, 400} : ToneShape{480, 620, 500, 500};
        case CallTone::none:
            break;
    }
    return {};
}

CallToneSource::CallToneSource(ToneCountry country, CallTone tone) : tone_(tone) {
    if (tone == CallTone::none)
        return;
    ToneShape shape = toneShape(country, tone);
    tone_gen_descriptor_t desc;
    // A continuous tone is one long burst repeated without a gap.
    int on = shape.offMs ? shape.onMs : 10000;
    make_tone_gen_descriptor(&desc, shape.f1, kToneLevelDbm0, shape.f2,
                             shape.f2 ? kToneLevelDbm0 : 0, on, shape.offMs, 0, 0, 1);
    gen_ = tone_gen_init(nullptr, &desc);
}

CallToneSource::~CallToneSource() {
    if (gen_)
        tone_gen_free(gen_);
}

void CallToneSource::fill(std::span<int16_t> out) {
    int n = gen_ ? tone_gen(gen_, out.data(), static_cast<int>(out.size())) : 0;
    // Where the generator gives fewer samples than asked, or none for CallTone::none, the rest of
    // the block is filled with silence.
    std::fill(out.begin() + std::max(0, n), out.end(), 0);
}

}  // namespace vline
