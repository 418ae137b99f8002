// pmfax wav-convert: converts a wave file into one of the formats the voice modems play and the
// answering machine stores (A-law, u-law, 8-bit PCM, IMA ADPCM, GSM 06.10), for preparing
// greetings. The source may be in any of these formats.
#include <cstdio>
#include <string>

#include "command.h"
#include "pelmar/voice/converters.h"
#include "pelmar/voice/wave_convert.h"

namespace pmfax {

namespace {

const char* reasonOf(int result) {
    switch (result) {
        case pelmar::voice::kNotRiff: return "the source is not a wave file";
        case pelmar::voice::kFormatRejected: return "the source's wave format is not one Pelmar reads";
        case pelmar::voice::kRateOrBits:
            return "the source must be mono, 8000 samples per second, 8-bit PCM, A-law, u-law, IMA "
                   "ADPCM or GSM (for other files: sox IN -r 8000 -c 1 -b 8 -e unsigned-integer "
                   "NEW.wav)";
        default: return "the conversion failed (unreadable source, unwritable target, or no sound)";
    }
}

}  // namespace

int runWavConvert(const std::vector<std::string>& args) {
    std::string source, target, format;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--format" && i + 1 < args.size())
            format = args[++i];
        else if (source.empty())
            source = args[i];
        else if (target.empty())
            target = args[i];
        else
            source.clear(), target.clear(), i = args.size();  // too many names: usage below
    }
    if (source.empty() || target.empty() || format.empty()) {
        std::fprintf(stderr, "usage: pmfax wav-convert IN OUT --format alaw|ulaw|pcm8|ima|gsm\n");
        return 2;
    }
    auto tag = pelmar::voice::waveTagForName(format);
    if (!tag) {
        std::fprintf(stderr, "pmfax wav-convert: unknown format \"%s\" (alaw, ulaw, pcm8, ima, gsm)\n",
                     format.c_str());
        return 2;
    }
    int result = pelmar::voice::convertWave(source, target, *tag);
    if (result != pelmar::voice::kDone) {
        std::fprintf(stderr, "pmfax wav-convert: %s: %s\n", source.c_str(), reasonOf(result));
        return 1;
    }
    return 0;
}

}  // namespace pmfax
