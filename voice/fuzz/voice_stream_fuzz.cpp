// Fuzz target: any bytes as a modem's voice stream through the recorder and the line monitor,
// with the stream type, the rate and the read sizes taken from the input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "pelmar/voice/line_monitor.h"
#include "pelmar/voice/voice_recorder.h"

namespace {

constexpr int kTypes[] = {1, 2, 3, 6, 7, 8, 9, 17, 49, 0, 5};
constexpr int kRates[] = {7200, 8000, 9600};

const std::filesystem::path& dataFolder() {
    static const std::filesystem::path folder = [] {
        auto path =
            std::filesystem::temp_directory_path() / ("voice-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path / "TFD");
        return path;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    int type = kTypes[data[0] % std::size(kTypes)];
    int rate = kRates[data[1] % std::size(kRates)];
    size_t readSize = 1 + data[2] * 17u;
    std::span<const uint8_t> stream(data + 3, size - 3);

    pelmar::voice::VoiceRecorder recorder(dataFolder());
    pelmar::voice::LineMonitor monitor;
    if (!recorder.begin([](char) {}))
        return 0;
    for (size_t at = 0; at < stream.size(); at += readSize) {
        auto read = stream.subspan(at, std::min(readSize, stream.size() - at));
        recorder.feed(read, type, rate);
        monitor.feed(read, type, rate);
    }
    auto target = dataFolder() / "fuzz.wav";
    std::filesystem::remove(target);
    recorder.save(target, type);
    return 0;
}
