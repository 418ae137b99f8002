// Names of the voice library's work files in the data folder's work folder.
#pragma once

#include <filesystem>

namespace pelmar::voice {

// "~<n>.bin": one headerless 8-bit piece of a spoken phrase.
std::filesystem::path phrasePiecePath(const std::filesystem::path& dataFolder, long long number);
// "~wav.bin": the joined, converted phrase ready for the modem.
std::filesystem::path playFilePath(const std::filesystem::path& dataFolder);
// "~wavarr.bin": the recording in progress, the modem's data bytes as they came (unshielded).
std::filesystem::path recordingWorkPath(const std::filesystem::path& dataFolder);
// "~wavarr.wav": the finished recording, coded as an IMA ADPCM wave file before it is placed.
std::filesystem::path codedRecordingPath(const std::filesystem::path& dataFolder);

}  // namespace pelmar::voice
