// The header line printed above every page sent: the sender's text, the date and time, and
// the page number, drawn with FreeType into the page raster, so no display is needed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "pelmar/imaging/page_image.h"
#include "pelmar/platform/clock.h"
#include "pelmar/platform/status.h"

namespace pelmar::imaging {

// Rows added above the page for the header line.
inline constexpr int kHeaderRows = 35;
inline constexpr int kHeaderTextTop = 5;
// Left edges of the three texts.
inline constexpr int kHeaderTextX = 70;
inline constexpr int kHeaderDateX = 760;
inline constexpr int kHeaderPageX = 1400;
// The text cell: 24 points at 96 dots per inch.
inline constexpr int kHeaderCellHeight = 32;

// A font with Cyrillic and "№" from the fonts-dejavu-core package.
inline constexpr std::string_view kDefaultHeaderFont =
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// "ПЕРЕДАНО:   dd.mm.yyyy   hh:mm" when the date format is "dd.mm.yyyy", else
// "DATE:   yyyy-mm-dd   hh:mm" (UTF-8).
std::string headerDateText(const LocalDateTime& moment, std::string_view dateFormat);
// "СТРАНИЦА:   n ИЗ m" (UTF-8).
std::string headerPageText(int pageNumber, int pageCount);

struct HeaderLine {
    std::string senderText;  // Windows-1251, as the engine builds it
    std::string dateText;    // UTF-8
    std::string pageText;    // UTF-8
};

// A new image: 35 white rows with the three texts, then the page. Each text stays inside its
// column: the date and page texts get a smaller size when they would not fit, the sender's
// text is cut at its column's end. Only the glyphs' black pixels are drawn.
Status addHeaderLine(
    const PageImage& page, const HeaderLine& header, PageImage& out,
    const std::filesystem::path& fontFile = std::filesystem::path(kDefaultHeaderFont));

}  // namespace pelmar::imaging
