// pmfax record: records a voice call (dialled or answered) until the caller hangs up, a fax
// tone, silence, the limit or Ctrl-C; or records from the sound card.
#include <cstdio>

#include "command.h"
#include "messages.h"
#include "pelmar/engine/receive_rules.h"
#include "pelmar/platform/dated_file_name.h"
#include "pelmar/platform/clock.h"
#include "pelmar/voice/sound_card.h"
#include "voice_call.h"

namespace pmfax {
namespace {

// Help text in both languages through say(). The option parser is given it, and runRecord prints
// it again to stderr when more than one output file is named.
std::string usageText() {
    return say(
        "usage: pmfax record [--device D] (--dial N | --answer [--rings K]) [--seconds S] "
        "[--trace] [OUT.wav]\n"
        "       pmfax record --sound-card [--seconds S] [OUT.wav]\n"
        "  records until the caller hangs up, a fax tone, silence, S seconds or Ctrl-C;\n"
        "  without OUT the message is stored in InBox (in \"OutWavFormat\") and journalled\n"
        "  (the sound card records into OutBox); prints why the recording stopped\n"
        "  exit status 0 recorded, 1 the call or modem failed, 2 usage, 3 no message\n",
        "использование: pmfax record [--device У] (--dial N | --answer [--rings K]) "
        "[--seconds S] [--trace] [ВЫХОД.wav]\n"
        "       pmfax record --sound-card [--seconds S] [ВЫХОД.wav]\n"
        "  записывает, пока звонящий не положит трубку, не прозвучит тон факса, не наступит\n"
        "  тишина, S секунд или Ctrl-C; без ВЫХОДА сообщение сохраняется в InBox (в формате\n"
        "  \"OutWavFormat\") и попадает в журнал (звуковая карта пишет в OutBox); печатает\n"
        "  причину остановки\n"
        "  код выхода 0 записано, 1 ошибка вызова или модема, 2 ошибка вызова программы, "
        "3 сообщения нет\n");
}

// Moves the message to where the user asked for it (copied when the rename cannot cross
// file systems).
bool moveTo(const std::filesystem::path& from, const std::filesystem::path& to) {
    // One error_code serves all three filesystem calls, so none of them throws. The rename's error
    // is simply overwritten once the copy is tried.
    std::error_code code;
    std::filesystem::rename(from, to, code);
    if (!code)
        return true;
    // Reached when the rename fails, for example across file systems. An existing file at the
    // target is overwritten, and a failed copy leaves the source where it was and returns false.
    if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing,
                                    code))
        return false;
    // The removal's outcome is not checked: once the copy has succeeded, the move counts as done.
    std::filesystem::remove(from, code);
    return true;
}

}  // namespace

int runRecord(const std::vector<std::string>& args) {
    std::optional<VoiceCallOptions> options = parseVoiceOptions(args, usageText(), true);
    if (!options)
        return kVoiceUsage;
    // Only one output file is allowed; two or more is a usage error, reported with the full help
    // text.
    if (options->files.size() > 1) {
        complain(say("record: at most one output file", "record: не более одного файла"));
        std::fprintf(stderr, "%s", usageText().c_str());
        return kVoiceUsage;
    }
    // Empty when no output file was named; each path below then picks its own place for the
    // recording.
    std::optional<std::filesystem::path> out;
    if (!options->files.empty())
        out = options->files.front();

    // The sound card path neither opens the modem nor goes through runVoiceCall.
    if (options->soundCard) {
        std::filesystem::path folder = installationFolder();
        // Without OUT, the file is named after the local date and time (day first) plus ".wav",
        // inside OutBox under the installation folder.
        std::filesystem::path target =
            out ? *out
                : folder / "OutBox" /
                      (pelmar::datedFileStem(pelmar::processClock().localNow(),
                                             pelmar::DateOrder::DayFirst) +
                       ".wav");
        std::error_code ignored;
        // Errors are ignored here; a folder that cannot be made surfaces as startRecording's
        // failure.
        std::filesystem::create_directories(target.parent_path(), ignored);
        pelmar::voice::SoundCard card(soundDevice(), folder / "TFD");
        // A --seconds of zero or less means the sound card's own maximum.
        int seconds = options->seconds > 0 ? options->seconds : pelmar::voice::kSoundCardMaxSeconds;
        if (!card.startRecording(target, seconds)) {
            std::printf("%s%s\n", say("sound card silent: ", "звуковая карта молчит: ").c_str(),
                        card.lastError().c_str());
            return kVoiceNothing;
        }
        // Interrupts are watched only while the card records. Ctrl-C calls stop(), and the loop
        // keeps polling every 100 ms until the card reports it is done, so the file is finished
        // before its path is printed.
        watchInterrupt(true);
        while (!card.waitUntilDone(std::chrono::milliseconds(100)))
            if (interrupted())
                card.stop();
        watchInterrupt(false);
        std::printf("%s\n", target.c_str());
        return kVoiceDone;
    }

    // The lambda runs inside the call that runVoiceCall sets up. The last argument is true only
    // when no OUT was named, the case the usage text ties to InBox and the journal.
    return runVoiceCall(
        *options,
        [&](pelmar::engine::VoiceSession& voice, pelmar::engine::Engine&) {
            // Without a started voice receive there is nothing to record, so the call counts as
            // failed (exit 1).
            if (!voice.startVoiceReceive()) {
                complain(say("the modem did not start recording", "модем не начал запись"));
                return kVoiceCallFailed;
            }
            // The stop reason, and any keys pressed, are printed even when nothing was recorded.
            int result = voice.recordMessage(options->seconds);
            std::printf("%s %s\n", say("recording stopped:", "запись остановлена:").c_str(),
                        std::string(pelmar::engine::voiceStopName(voice.lastStop())).c_str());
            if (!voice.keys().empty())
                std::printf("%s %s\n", say("keys:", "клавиши:").c_str(), voice.keys().c_str());
            // Either a failed result or an empty recording path counts as no message (exit 3).
            if (result == pelmar::engine::kRecordFailed || voice.lastRecording().empty()) {
                complain(say("no message was recorded", "сообщение не записано"));
                return kVoiceNothing;
            }
            std::filesystem::path stored = voice.lastRecording();
            if (out) {
                // If the move fails, the message stays where the session stored it, and its path
                // is named in the complaint with exit 1.
                if (!moveTo(stored, *out)) {
                    complain(say("cannot write ", "не удалось записать ") + out->string() +
                             say("; the message is ", "; сообщение в ") + stored.string());
                    return kVoiceCallFailed;
                }
                // From here on the printed path is the user's OUT, not the session's place.
                stored = *out;
            }
            std::printf("%s\n", stored.c_str());
            return kVoiceDone;
        },
        !out.has_value());
}

}  // namespace pmfax
