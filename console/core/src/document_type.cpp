#include "pelmar/console/document_type.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace pelmar::console {

DocumentType documentTypeOf(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (extension == ".pmx")
        return DocumentType::Pmx;
    if (extension == ".tif" || extension == ".tiff")
        return DocumentType::Tiff;
    if (extension == ".bmp")
        return DocumentType::Bitmap;
    if (extension == ".doc" || extension == ".rtf" || extension == ".xls" || extension == ".xlc" ||
        extension == ".txt")
        return DocumentType::Office;
    return DocumentType::Unknown;
}

DocumentFileProblem documentFileProblem(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? DocumentFileProblem::Missing
                                                   : DocumentFileProblem::Unreadable;
    if (!S_ISREG(info.st_mode))
        return DocumentFileProblem::NotAFile;
    // Non-blocking, so a file swapped for a pipe since the check cannot hold the caller.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return DocumentFileProblem::Unreadable;
    ::close(fd);
    return DocumentFileProblem::None;
}

}  // namespace pelmar::console
