// Fuzz target: any bytes as GSM 06.10 wave 49 data (65-byte blocks and a partial last block).
#include <cstddef>
#include <cstdint>
#include <span>

#include "pelmar/voice/gsm_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    auto samples = pelmar::voice::decodeGsmBlocks(bytes);
    if (size >= pelmar::voice::kGsmBlockBytes) {
        // Unpacking and packing again must give the block back bit for bit.
        auto block = bytes.first<pelmar::voice::kGsmBlockBytes>();
        auto frames = pelmar::voice::unpackGsmBlock(block);
        auto again = pelmar::voice::packGsmBlock(frames[0], frames[1]);
        if (!std::equal(again.begin(), again.end(), block.begin())) {
            __builtin_trap();
        }
    }
    (void)samples;
    return 0;
}
