// Fuzz target: any bytes as the recorded answer file of the caller-number request, with the
// digit count and the rate taken from the input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "pelmar/voice/caller_number_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("caller-fuzz-" + std::to_string(::getpid()) + ".wav");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 2), static_cast<std::streamsize>(size - 2));
    }
    constexpr int kRates[] = {7200, 8000, 9600, 11025};
    std::string number;
    int result =
        pelmar::voice::RetNum(file, number, static_cast<int8_t>(data[0]), kRates[data[1] % 4]);
    if (result < 0 || (result > 60 && result != 100) || number.size() > 60)
        __builtin_trap();
    // The symbols alone, framed with every digit count.
    for (int digits = 1; digits <= 15; ++digits) {
        std::string symbols(reinterpret_cast<const char*>(data + 2),
                            std::min<size_t>(size - 2, 60));
        pelmar::voice::frameCallerNumber(symbols, digits, number);
    }
    return 0;
}
