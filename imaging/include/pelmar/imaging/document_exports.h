// The imaging library's flat document functions, over the process's one page list.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "pelmar/imaging/page_list.h"

namespace pelmar::imaging {

// The process-wide page list the flat functions work on.
PageList& processPageList();

// Least number of 16-bit words per coded fax row, set by the transmit preparation; the
// document reader resets it to 0 and the document writer uses it as it stands.
int MinLineWords();
void SetMinLineWords(int words);

// Loads a document (mode 0 append, 1–99 viewer list, 100+ preview). Returns the page count,
// viewer count or 1; 0 on failure, when LastDocumentMessage() tells why (modes below 100).
int FFFToScreen(int mode, std::string_view path);
DocumentMessage LastDocumentMessage();

// Writes pages first … end − 1 as a document. 1 on success, 0 on failure.
int BMToFFF(std::string_view path, int first, int end);

void DeleteDocPage(int page);

// Operation 0 releases the document, 2 the viewer list, 1 saves one page as a bitmap through
// the bitmap writer installed by the bitmap module (nothing happens while none is installed).
// Returns 1.
using BitmapPageWriter = bool (*)(const PageImage& page, std::string_view path);
void SetBitmapPageWriter(BitmapPageWriter writer);
int HandleBM(int page, int operation, std::string_view path);

void DeleteOFI();

// A process-wide byte buffer written out as a file: GetNewTF appends (1, or 0 when memory runs
// out, which also releases the buffer); MakeTF writes it (1/0) and releases it.
int GetNewTF(std::span<const uint8_t> bytes);
int MakeTF(std::string_view path);

}  // namespace pelmar::imaging
