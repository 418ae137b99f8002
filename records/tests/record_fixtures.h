// Records and file images built by hand for the record store's tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pelmar/testing/temp_folder.h"

namespace pelmar::records::fixtures {

// A record of `size` NUL bytes with text put at offsets.
struct Field {
    std::size_t offset;
    std::string_view bytes;
};
inline std::string recordWith(std::size_t size, std::initializer_list<Field> fields) {
    std::string record(size, '\0');
    for (const Field& f : fields)
        record.replace(f.offset, f.bytes.size(), f.bytes);
    return record;
}

inline std::string littleEndian(std::uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

inline std::string fileImage(std::uint32_t count, const std::vector<std::string>& records) {
    std::string image = "RCDB" + littleEndian(count);
    for (const std::string& r : records)
        image += r;
    return image;
}

inline std::vector<std::uint32_t> wordsOf(const std::string& bytes) {
    std::vector<std::uint32_t> words;
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        auto b = [&](std::size_t k) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + k]));
        };
        words.push_back(b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24);
    }
    return words;
}

// A task record (574 bytes) with its number, date and time.
inline std::string task(std::string_view number, std::string_view date, std::string_view time) {
    return recordWith(574, {{240, number}, {277, date}, {297, time}});
}

}  // namespace pelmar::records::fixtures
