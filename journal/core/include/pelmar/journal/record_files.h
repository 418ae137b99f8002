// What a journal record's path points at: its type, told by the extension of the last path
// element in any case, its companion text (the mail message beside a fetched attachment), and
// whether deleting the record may delete its files.
#pragma once

#include <filesystem>
#include <string_view>

namespace pelmar::journal {

enum class DocumentType { FaxDocument, TiffImage, Sound, Bitmap, Other };

// "pmx"; "tif" or "tiff"; "wav"; "bmp" (thumbnails only); anything else, or no extension, Other.
DocumentType documentTypeOf(std::string_view path);
// Fax documents and TIFF images open in the document editor and the console.
bool isFaxDocument(DocumentType type);

// The path with its last three characters replaced by "txt", or ".txt" added when it is
// shorter than that: the name the mail transport gives the message beside an attachment.
std::filesystem::path companionPath(const std::filesystem::path& document);

// Whether a file may be deleted with its record: a regular file (a symbolic link is never
// followed nor removed) whose real folder lies inside the InBox or the OutBox of the data
// folder.
bool mayDeleteWithRecord(const std::filesystem::path& file,
                         const std::filesystem::path& dataFolder);

// Whether a file is there to open or play: a regular file, after following links.
bool isOpenableFile(const std::filesystem::path& file);

}  // namespace pelmar::journal
