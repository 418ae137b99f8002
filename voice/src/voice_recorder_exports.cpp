// The recorder's flat functions over one process-wide recorder in the installation's data folder.
#include <memory>

#include "pelmar/platform/install_folder.h"
#include "pelmar/voice/voice_recorder.h"

namespace pelmar::voice {

namespace {

// A function-local static that holds no recorder until RBegin runs.
std::unique_ptr<VoiceRecorder>& processRecorder() {
    static std::unique_ptr<VoiceRecorder> recorder;
    return recorder;
}

}  // namespace

int RBegin(KeyCallback onKey) {
    auto& recorder = processRecorder();
    std::filesystem::path folder = locateInstallFolder();
    // The recorder is rebuilt when the install folder changed, so the work files follow the
    // current data folder. Replacing it destroys the old one, which closes any work file it had
    // open.
    if (!recorder || recorder->dataFolder() != folder)
        recorder = std::make_unique<VoiceRecorder>(folder);
    return recorder->begin(std::move(onKey)) ? 1 : 0;
}

int GetVData(std::span<const uint8_t> bytes, int streamType, int sampleRate) {
    auto& recorder = processRecorder();
    // Before any RBegin the data is ignored and the caller is told to go on.
    return recorder ? recorder->feed(bytes, streamType, sampleRate) : kRecordGoOn;
}

int SaveRecArr(const std::filesystem::path& target, int streamType) {
    auto& recorder = processRecorder();
    return recorder ? recorder->save(target, streamType) : kRecordingNotSaved;
}

}  // namespace pelmar::voice
