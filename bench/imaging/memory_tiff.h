// A TIFF file in memory, so libtiff's codec is timed without disk I/O.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <vector>

namespace pelmar::bench {

class MemoryTiff {
  public:
    // Opens the buffer with libtiff ("w" starts it empty, "r" reads what it holds).
    TIFF* open(const char* mode);
    std::vector<uint8_t>& bytes() { return bytes_; }

  private:
    static tmsize_t read(thandle_t handle, void* data, tmsize_t size);
    static tmsize_t write(thandle_t handle, void* data, tmsize_t size);
    static toff_t seek(thandle_t handle, toff_t offset, int whence);
    static int close(thandle_t handle);
    static toff_t size(thandle_t handle);
    static int map(thandle_t, void**, toff_t*) { return 0; }
    static void unmap(thandle_t, void*, toff_t) {}

    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
};

}  // namespace pelmar::bench
