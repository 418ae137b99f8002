// Fuzz target: any bytes as IMA ADPCM wave data (headers with any step index, partial blocks).
#include <cstddef>
#include <cstdint>
#include <span>

#include "pelmar/voice/ima_adpcm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto samples = pelmar::voice::decodeImaBlocks(std::span<const uint8_t>(data, size));
    (void)pelmar::voice::encodeImaBlocks(samples);
    return 0;
}
