/*
 * Gives libtiff a file held in a byte vector: open passes this object as the handle together with
 * static callbacks that read, write and seek over bytes_ at position_. Each open rewinds to the
 * start, and write mode also empties the buffer first. Writing past the end grows the vector,
 * reads stop at its end, and the map callback reports no mapping, so libtiff goes through read.
 */
#include "memory_tiff.h"

#include <algorithm>
#include <cstring>

namespace pelmar::bench {

TIFF* MemoryTiff::open(const char* mode) {
    if (mode[0] == 'w')
        bytes_.clear();
    position_ = 0;
    return TIFFClientOpen("memory", mode, this, read, write, seek, close, size, map, unmap);
}

tmsize_t MemoryTiff::read(thandle_t handle, void* data, tmsize_t size) {
    auto* self = static_cast<MemoryTiff*>(handle);
    size_t available =
        self->position_ < self->bytes_.size() ? self->bytes_.size() - self->position_ : 0;
    // Reads copy only what is left; for example 100 bytes held, position 90 and 32 asked give 10,
    // and a position at or past the end gives 0.
    size_t n = std::min(available, static_cast<size_t>(size));
    std::memcpy(data, self->bytes_.data() + self->position_, n);
    self->position_ += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t MemoryTiff::write(thandle_t handle, void* data, tmsize_t size) {
    auto* self = static_cast<MemoryTiff*>(handle);
    size_t end = self->position_ + static_cast<size_t>(size);
    // A write past the end grows the buffer; a gap left by seeking beyond the end is zero-filled
    // by resize.
    if (end > self->bytes_.size())
        self->bytes_.resize(end);
    std::memcpy(self->bytes_.data() + self->position_, data, static_cast<size_t>(size));
    self->position_ = end;
    return size;
}

toff_t MemoryTiff::seek(thandle_t handle, toff_t offset, int whence) {
    auto* self = static_cast<MemoryTiff*>(handle);
    if (whence == SEEK_CUR)
        self->position_ += offset;
    else if (whence == SEEK_END)
        self->position_ = self->bytes_.size() + offset;
    else
        self->position_ = offset;
    return self->position_;
}

int MemoryTiff::close(thandle_t) {
    return 0;
}

toff_t MemoryTiff::size(thandle_t handle) {
    return static_cast<MemoryTiff*>(handle)->bytes_.size();
}

}  // namespace pelmar::bench
