/*
 * Builds the paths of the engine's scratch files under a given data folder, all inside its work
 * folder: numbered phrase pieces plus fixed names for the play file, the recording work file and
 * the coded recording.
 */
#include "pelmar/voice/work_files.h"

#include <string>

#include "pelmar/platform/data_paths.h"

namespace pelmar::voice {

// The number is written in decimal between "~" and ".bin". For example, 12 gives "~12.bin" and -3
// gives "~-3.bin".
std::filesystem::path phrasePiecePath(const std::filesystem::path& dataFolder, long long number) {
    return dataFolder / names::kWorkFolder / ("~" + std::to_string(number) + ".bin");
}

std::filesystem::path playFilePath(const std::filesystem::path& dataFolder) {
    return dataFolder / names::kWorkFolder / "~wav.bin";
}

std::filesystem::path recordingWorkPath(const std::filesystem::path& dataFolder) {
    return dataFolder / names::kWorkFolder / "~wavarr.bin";
}

std::filesystem::path codedRecordingPath(const std::filesystem::path& dataFolder) {
    return dataFolder / names::kWorkFolder / "~wavarr.wav";
}

}  // namespace pelmar::voice
