// A file read through a read-only memory map, for mail and attachments too large to read into
// memory: the parser and the fax checks see it as one piece of text, and the pages already
// read can be let go at any time (they are read again from the file when touched again), so
// reading a large file does not keep it resident.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace pelmar::mail {

class MappedFile {
  public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // False (with `error` set) when the file cannot be opened or mapped.
    bool open(const std::filesystem::path& path, std::string* error);
    std::string_view text() const { return {static_cast<const char*>(data_), size_}; }
    std::span<const std::uint8_t> bytes() const {
        return {static_cast<const std::uint8_t*>(data_), size_};
    }
    // Lets go of the resident pages; the mapping stays usable.
    void releaseResident() const;

  private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace pelmar::mail
