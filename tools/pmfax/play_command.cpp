// pmfax play: a sound file played into a voice call (dialled or answered) or on the sound card.
#include <cstdio>

#include "command.h"
#include "messages.h"
#include "pelmar/voice/converters.h"
#include "pelmar/voice/sound_card.h"
#include "voice_call.h"

namespace pmfax {
namespace {

std::string usageText() {
    return say(
        "usage: pmfax play [--device D] (--dial N | --answer [--rings K]) [--volume G] "
        "[--trace] FILE.wav\n"
        "       pmfax play --sound-card FILE.wav\n"
        "  plays a sound file (PCM, A-law, u-law, IMA ADPCM or GSM, 8000 Hz) into a call;\n"
        "  --volume 1..31 scales it (12 unchanged; default \"SoundVol\")\n"
        "  exit status 0 played, 1 the call or modem failed, 2 usage, 3 the file was refused\n",
        "использование: pmfax play [--device У] (--dial N | --answer [--rings K]) [--volume G] "
        "[--trace] ФАЙЛ.wav\n"
        "       pmfax play --sound-card ФАЙЛ.wav\n"
        "  проигрывает звуковой файл (PCM, A-law, u-law, IMA ADPCM или GSM, 8000 Гц) в линию;\n"
        "  --volume 1..31 меняет громкость (12 без изменений; по умолчанию \"SoundVol\")\n"
        "  код выхода 0 проиграно, 1 ошибка вызова или модема, 2 ошибка вызова программы, "
        "3 файл не принят\n");
}

}  // namespace

// The exit value is kVoiceUsage for bad arguments, kVoiceNothing when the file is refused or the
// call reports nothing played, and kVoiceDone otherwise.
int runPlay(const std::vector<std::string>& args) {
    std::optional<VoiceCallOptions> options = parseVoiceOptions(args, usageText(), false);
    if (!options)
        return kVoiceUsage;
    // Exactly one file is required: zero files or two both lead to the usage text and kVoiceUsage.
    if (options->files.size() != 1) {
        complain(say("play: give one sound file", "play: укажите один звуковой файл"));
        std::fprintf(stderr, "%s", usageText().c_str());
        return kVoiceUsage;
    }
    const std::filesystem::path file = options->files.front();
    // The format is checked before any modem or sound card is touched, so a refused file never
    // starts a call.
    if (pelmar::voice::ChkFormat(file) == 0) {
        complain(say("UNACCEPTABLE FORMAT: ", "НЕПРИЕМЛЕМЫЙ ФОРМАТ: ") + printable(file.string()));
        return kVoiceNothing;
    }
    // The sound-card path plays locally and never dials or answers.
    if (options->soundCard) {
        pelmar::voice::SoundCard card(soundDevice(), installationFolder() / "TFD");
        if (!card.startPlaying(file)) {
            // Silent by design: the reason is told, the exit is still a success.
            std::printf("%s%s\n", say("sound card silent: ", "звуковая карта молчит: ").c_str(),
                        card.lastError().c_str());
            return kVoiceDone;
        }
        // Interrupt watching is switched on only around the wait, and off again before returning.
        watchInterrupt(true);
        // Polls every 100 ms. An interrupt only asks the card to stop, and the loop keeps polling
        // until waitUntilDone reports the end.
        while (!card.waitUntilDone(std::chrono::milliseconds(100)))
            if (interrupted())
                card.stop();
        watchInterrupt(false);
        return kVoiceDone;
    }
    return runVoiceCall(
        *options,
        [&](pelmar::engine::VoiceSession& voice, pelmar::engine::Engine&) {
            // The lambda reads file and options by reference; both are locals of runPlay, which
            // outlive the runVoiceCall call.
            int played = voice.playWave(file, false, options->volume);
            // A complete play with no recorded stop reason is reported as end of data: kPlayed
            // with VoiceStop::none prints the endOfData name, and every other case prints
            // lastStop.
            std::printf("%s %s\n", say("play ended:", "проигрывание завершено:").c_str(),
                        std::string(pelmar::engine::voiceStopName(
                                        played == pelmar::engine::kPlayed &&
                                                voice.lastStop() == pelmar::engine::VoiceStop::none
                                            ? pelmar::engine::VoiceStop::endOfData
                                            : voice.lastStop()))
                            .c_str());
            if (voice.underruns() > 0)
                std::printf("%s %d\n", say("underruns:", "опустошений буфера:").c_str(),
                            voice.underruns());
            // A cancelled play still counts as kVoiceDone, while any other result besides kPlayed
            // gives kVoiceNothing.
            return played == pelmar::engine::kPlayed          ? kVoiceDone
                   : played == pelmar::engine::kPlayCancelled ? kVoiceDone
                                                              : kVoiceNothing;
        },
        false);
}

}  // namespace pmfax
