#include "wave_builder.h"

#include "pelmar/testing/temp_folder.h"
#include "pelmar/voice/wave_file.h"

namespace pelmar::voice::testing {
namespace {

void put16(std::string& out, uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

void writeWave(const std::filesystem::path& path, int tag, const std::vector<uint8_t>& data) {
    auto header = makeWaveHeader(tag, static_cast<uint32_t>(data.size()));
    std::string bytes(header.begin(), header.end());
    bytes.append(data.begin(), data.end());
    pelmar::testing::writeFile(path, bytes);
}

void writeCustomWave(const std::filesystem::path& path, int tag, uint32_t rate, int bits,
                     int blockAlign, const std::vector<uint8_t>& data) {
    std::string bytes = "RIFF";
    put32(bytes, static_cast<uint32_t>(data.size() + 36));
    bytes += "WAVEfmt ";
    put32(bytes, 16);
    put16(bytes, static_cast<uint32_t>(tag));
    put16(bytes, 1);
    put32(bytes, rate);
    put32(bytes, rate);
    put16(bytes, static_cast<uint32_t>(blockAlign));
    put16(bytes, static_cast<uint32_t>(bits));
    bytes += "data";
    put32(bytes, static_cast<uint32_t>(data.size()));
    bytes.append(data.begin(), data.end());
    pelmar::testing::writeFile(path, bytes);
}

std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
    std::string text = pelmar::testing::readFile(path);
    return {text.begin(), text.end()};
}

std::vector<uint8_t> unshield(const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < stream.size(); ++i) {
        out.push_back(stream[i]);
        if (stream[i] == 0x10 && i + 1 < stream.size() && stream[i + 1] == 0x10) {
            ++i;
        }
    }
    return out;
}

}  // namespace pelmar::voice::testing
