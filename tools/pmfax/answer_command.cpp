// pmfax answer: the answering machine without a window. Answers after the rings, plays the
// greeting ("GetRspFile"), gives the long beep and records the caller's message into InBox with
// its journal record; prints a line per call. A greeting that is missing or refused is said
// ("WRONG WAV FILE FORMAT") and the beep and recording follow all the same.
#include <cstdio>
#include <string>

#include "command.h"
#include "messages.h"
#include "pelmar/platform/settings.h"
#include "pelmar/platform/shipped_data.h"
#include "pelmar/platform/spoken_sounds.h"
#include "voice_call.h"

namespace pmfax {
namespace {

// The help, in the current language; it goes to stderr on a usage error.
std::string usageText() {
    return say("usage: pmfax answer [--device D] [--rings K] [--once] [--trace]\n"
               "  answers calls as the answering machine: greeting, beep, the caller's message\n"
               "  kept in InBox and journalled; a line per call; --once ends after one call\n"
               "  exit status 0 done, 1 the call or modem failed, 2 usage, 3 no message\n",
               "использование: pmfax answer [--device У] [--rings K] [--once] [--trace]\n"
               "  отвечает на звонки как автоответчик: приветствие, сигнал, сообщение\n"
               "  звонящего в InBox и журнале; строка на каждый звонок; --once: один звонок\n"
               "  код выхода 0 готово, 1 ошибка звонка или модема, 2 параметры, 3 нет сообщения\n");
}

// Runs one call. The callback's return becomes the call's result code.
int answerOneCall(const VoiceCallOptions& options, const std::filesystem::path& greeting) {
    using namespace pelmar::engine;
    return runVoiceCall(
        options,
        [&](VoiceSession& voice, Engine&) {
            // A refused greeting shows its status and the call goes on to the beep.
            if (voice.playWave(greeting) == kPlayCancelled && voice.lastStop() != VoiceStop::endOfData) {
                std::printf("%s %s\n", say("call ended during the greeting:", "звонок прерван во время приветствия:").c_str(),
                            std::string(voiceStopName(voice.lastStop())).c_str());
                return kVoiceNothing;
            }
            voice.beep(true);
            if (!voice.startVoiceReceive()) {
                complain(say("the modem did not start recording", "модем не начал запись"));
                return kVoiceCallFailed;
            }
            const int result = voice.recordMessage();
            // A call that turns out to be a fax is handed to fax reception and counts as done.
            if (result == kRecordGoesToFax) {
                std::printf("%s\n", say("fax: the call was handed to fax reception",
                                        "факс: звонок передан приёму факса").c_str());
                return kVoiceDone;
            }
            // A failed recording and an empty recording path both count as no message.
            if (result == kRecordFailed || voice.lastRecording().empty()) {
                std::printf("%s\n", say("no message", "нет сообщения").c_str());
                return kVoiceNothing;
            }
            std::printf("%s %s\n", say("message:", "сообщение:").c_str(),
                        printable(voice.lastRecording().string()).c_str());
            return kVoiceDone;
        },
        true);
}

}  // namespace

// "--answer" is put in front for the shared option parser, so every call is answered, never
// dialled. The options for dialling, playing and recording are rejected before parsing. "--answer"
// itself is rejected too, since it is already present.
int runAnswer(const std::vector<std::string>& args) {
    std::vector<std::string> rest{"--answer"};
    bool once = false;
    for (const std::string& a : args) {
        if (a == "--once")
            once = true;
        else if (a == "--answer" || a == "--dial" || a == "--sound-card" || a == "--volume" ||
                 a == "--seconds") {
            complain(say("answer: unknown option ", "answer: неизвестный параметр ") + printable(a));
            std::fprintf(stderr, "%s", usageText().c_str());
            return kVoiceUsage;
        } else
            rest.push_back(a);
    }
    // Usage errors found by the parser return kVoiceUsage before any settings are read.
    std::optional<VoiceCallOptions> options = parseVoiceOptions(rest, usageText(), true);
    if (!options)
        return kVoiceUsage;
    if (!options->files.empty()) {
        complain(say("answer takes no files", "answer не принимает файлов"));
        std::fprintf(stderr, "%s", usageText().c_str());
        return kVoiceUsage;
    }
    // The language and the spoken sounds come from the user's settings. The sounds are installed
    // into the installation folder from the shipped "sounds" folder, in English or not as the
    // settings say.
    pelmar::Settings settings = pelmar::Settings::forCurrentUser();
    useLanguageOf(settings);
    pelmar::installSpokenSounds(settings.installFolder(), pelmar::shippedDataFolder() / "sounds",
                                settings.english());
    const std::filesystem::path greeting = settings.get(pelmar::setting::GetRspFile);
    // Keeps answering after "done" and "no message" results. It stops after one call with --once,
    // on an interrupt, or on a failed call, and returns that call's code.
    for (;;) {
        const int code = answerOneCall(*options, greeting);
        // Flushes so each call's line appears at once even when stdout is a pipe or a file.
        std::fflush(stdout);
        if (once || interrupted() || code == kVoiceCallFailed)
            return code;
    }
}

}  // namespace pmfax
