// Fuzz target: any bytes as a wave file, read and its data decoded by the format it claims.
#include <cstddef>
#include <cstdint>
#include <span>

#include "pelmar/voice/wave_file.h"
#include "pelmar/voice/wave_samples.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> file(data, size);
    if (auto info = pelmar::voice::readWaveHeader(file)) {
        if (!info->data.empty() &&
            (info->data.data() < data || info->data.data() + info->data.size() > data + size)) {
            __builtin_trap();  // data outside the file
        }
        (void)pelmar::voice::decodeWaveData(info->formatTag, info->data);
    }
    return 0;
}
