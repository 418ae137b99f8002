/*
 * Collects rendered pages into a TIFF or a PMX encoder, picked once by tiff_, and later streams
 * the whole encoding into a file descriptor with positioned writes from offset zero.
 */
#include "pelmar/console/prepare/coded_document.h"

#include <sys/types.h>

#include "pelmar/platform/file_lock.h"

namespace pelmar::console {

bool CodedDocument::add(const imaging::PageImage& page, int rowsPerInch, std::string* error) {
    return tiff_ ? tiffWriter_.addPage(page, rowsPerInch, error) : pmxWriter_.addPage(page, error);
}

Status CodedDocument::writeTo(int fd) {
    off_t offset = 0;
    Status written = Status::success();
    auto put = [&](std::string_view chunk) {
        written = writeAllAt(fd, chunk, offset);
        offset += static_cast<off_t>(chunk.size());
        return written.ok();
    };
    std::string encodeError;
    bool done = tiff_ ? tiffWriter_.writeChunks(put, &encodeError)
                      : pmxWriter_.writeChunks(put, &encodeError);
    // A failed write is reported ahead of any encoder error, since written holds the Status of the
    // last chunk tried.
    if (!written)
        return written;
    return done ? Status::success() : Status::failure(encodeError);
}

}  // namespace pelmar::console
