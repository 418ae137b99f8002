/*
 * Decides a document's type from its file extension, looked up case-insensitively in a fixed
 * table. checkedDocumentTypeOf can confirm that type by matching up to the first 4096 bytes
 * against the signatures for it. documentFileProblem separately tells whether the path names an
 * existing regular file that opens for reading. Failures to open or read give Unknown rather than
 * an error.
 */
#include "pelmar/console/document_type.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace pelmar::console {

DocumentType documentTypeOf(const std::filesystem::path& path) {
    struct Entry {
        std::string_view extension;
        DocumentType type;
    };
    static constexpr Entry kTable[] = {
        {".pmx", DocumentType::Pmx},    {".tif", DocumentType::Tiff},
        {".tiff", DocumentType::Tiff},  {".bmp", DocumentType::Bitmap},
        {".pdf", DocumentType::Pdf},    {".ps", DocumentType::PostScript},
        {".doc", DocumentType::Office}, {".docx", DocumentType::Office},
        {".rtf", DocumentType::Office}, {".odt", DocumentType::Office},
        {".xls", DocumentType::Office}, {".xlsx", DocumentType::Office},
        {".xlc", DocumentType::Office}, {".ods", DocumentType::Office},
        {".txt", DocumentType::Text},
    };
    // extension() includes the dot and covers only the last one, so "a.tar.gz" gives ".gz". A name
    // with no dot gives an empty text and therefore Unknown.
    std::string extension = path.extension().string();
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (const Entry& entry : kTable)
        if (entry.extension == extension)
            return entry.type;
    return DocumentType::Unknown;
}

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

constexpr std::string_view kOle2{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};
constexpr std::string_view kZip{"PK\x03\x04", 4};
constexpr std::string_view kRtf{"{\\rtf"};

}  // namespace

// A head shorter than a signature fails the match. Text only needs to be free of NUL bytes, so an
// empty head passes as Text.
bool contentMatchesType(std::string_view head, DocumentType type) {
    switch (type) {
        case DocumentType::Pmx:
            return startsWith(head, "PLMR");
        case DocumentType::Tiff:
            return startsWith(head, std::string_view("II*\0", 4)) ||
                   startsWith(head, std::string_view("MM\0*", 4));
        case DocumentType::Bitmap:
            return startsWith(head, "BM");
        case DocumentType::Pdf:
            return startsWith(head, "%PDF-");
        case DocumentType::PostScript:
            return startsWith(head, "%!");
        case DocumentType::Office:
            // Old binary files, their newer zip form, and RTF (often saved as ".doc").
            return startsWith(head, kOle2) || startsWith(head, kZip) || startsWith(head, kRtf);
        case DocumentType::Text:
            return head.find('\0') == std::string_view::npos;
        case DocumentType::Unknown:
            break;
    }
    return false;
}

DocumentType checkedDocumentTypeOf(const std::filesystem::path& path) {
    const DocumentType type = documentTypeOf(path);
    if (type == DocumentType::Unknown)
        return type;
    // O_NONBLOCK keeps a FIFO at this path from blocking the open. A single read is made, so the
    // head may hold fewer bytes than the file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return DocumentType::Unknown;
    char head[4096];
    ssize_t got = ::read(fd, head, sizeof head);
    ::close(fd);
    if (got < 0)
        return DocumentType::Unknown;
    return contentMatchesType(std::string_view(head, static_cast<size_t>(got)), type)
               ? type
               : DocumentType::Unknown;
}

DocumentFileProblem documentFileProblem(const std::filesystem::path& path) {
    struct stat info {};
    // ENOENT or ENOTDIR count as Missing, and any other stat failure, such as a denied permission,
    // as Unreadable. stat follows symbolic links, so a link to a regular file passes.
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
