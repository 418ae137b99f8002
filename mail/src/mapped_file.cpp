/*
 * Maps a whole file read-only into memory and unmaps it in the destructor. The descriptor is
 * closed right after mapping, since the mapping stays valid without it. releaseResident lets the
 * kernel drop the mapped pages, which are read back from the file on the next access.
 */
#include "pelmar/mail/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pelmar/platform/status.h"

namespace pelmar::mail {

MappedFile::~MappedFile() {
    if (data_)
        ::munmap(data_, size_);
}

// On failure, an errno message goes to *error when a pointer is given.
bool MappedFile::open(const std::filesystem::path& path, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = errnoMessage(path.string(), errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        if (error)
            *error = errnoMessage(path.string(), errno);
        ::close(fd);
        return false;
    }
    // An empty file is not mapped, because mmap rejects length 0. open still succeeds, leaving
    // data_ null and size_ 0.
    size_ = static_cast<std::size_t>(info.st_size);
    if (size_ > 0) {
        void* data = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED) {
            if (error)
                *error = errnoMessage(path.string(), errno);
            ::close(fd);
            size_ = 0;
            return false;
        }
        data_ = data;
        ::madvise(data_, size_, MADV_SEQUENTIAL);
    }
    ::close(fd);
    return true;
}

void MappedFile::releaseResident() const {
    // A private mapping that was never written: the pages come back from the file on demand.
    if (data_)
        ::madvise(data_, size_, MADV_DONTNEED);
}

}  // namespace pelmar::mail
