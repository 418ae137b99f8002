// The imaging library's flat TIFF and bitmap functions, over the process's one page list.
// After a failure, LastTiffMessage / LastBitmapMessage tell why (nothing for the quiet modes:
// TIFF mode 100 and above, bitmap index 100), and the detail says exactly what was wrong.
#pragma once

#include <string>
#include <string_view>

#include "pelmar/imaging/bmp_file.h"
#include "pelmar/imaging/tiff_reader.h"

namespace pelmar::imaging {

// Loads a TIFF file's pages. Mode 0 appends them to the main document (refused as a whole when
// it would pass 30 pages) and returns the new page count; modes 1–99 add their viewer images
// to the viewer list and return the new viewer count; mode 100 and above read only the first
// page into the one-off preview and return 1, leaving the document's path and flags alone.
// 0 on failure, the page list then unchanged.
int TIFFToScreen(std::string_view path, int mode);
TiffMessage LastTiffMessage();
// Pages the refused document would have held (for the too-many-pages text).
int LastTiffPageCount();
const std::string& LastTiffDetail();

// Writes pages first … end − 1 of the main document, each as it was loaded (before any turn or
// flip for viewing), as a TIFF file. 1 on success; 0 when there is nothing to write or the file
// cannot be written (an existing file then stays as it was).
int BMToTIFF(std::string_view path, int first, int end);
const std::string& LastTiffWriteError();

// Loads a monochrome bitmap as a new last page: index must be the page count (below 30).
// flip ≠ 0 gives the page top to bottom as it looks (all callers pass 1); keepWidth sets the
// keep-width flag of the page list. 1 on success, 0 on failure. Index 100 makes the one-off
// preview from the file instead (the document, its path and flags stay as they are).
int SetBM(std::string_view path, int index, int flip, int keepWidth);
BitmapMessage LastBitmapMessage();
const std::string& LastBitmapDetail();

// Installs the bitmap writer behind HandleBM operation 1: the page as it was loaded, saved
// with the 62-byte prefix. Done when this module is linked; callable again at no cost.
void installBitmapPageWriter();

}  // namespace pelmar::imaging
