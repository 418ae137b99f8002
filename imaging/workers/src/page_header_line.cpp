/*
 * Draws a one-line text header above a fax page image with FreeType. addHeaderLine copies the page
 * below a blank band kHeaderRows tall, picks a pixel size whose cell fits kHeaderCellHeight, then
 * shrinks it until the date and page texts fit their columns. It then draws three columns: sender,
 * date and page count. Each column is cut off a gap before the next column starts. headerDateText
 * and headerPageText build the texts for the last two columns. Text reaches the painter as code
 * points from a local UTF-8 decoder, and the sender text is first converted from code page 1251.
 */
#include "pelmar/imaging/page_header_line.h"

#include <ft2build.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>
#include FT_FREETYPE_H

#include "pelmar/platform/codepage.h"

namespace pelmar::imaging {

namespace {

// Space kept between a text and the next column.
constexpr int kColumnGap = 8;

// Reads the lead byte to count the bytes that follow: 0xxxxxxx has none, 110xxxxx one, 1110xxxx
// two, 11110xxx three. Any other lead byte, such as a lone 10xxxxxx, becomes '?' and moves on one
// byte. Each following byte adds its low six bits. For example, C3 A9 gives (0xC3 & 0x1F) = 3,
// then (3 << 6) | 0x29 = 0xE9.
std::u32string codePoints(std::string_view utf8) {
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        // A sequence whose last byte would lie at or past the end gives '?' for its lead byte. Its
        // remaining bytes then each become '?' as stray lead bytes.
        if (extra < 0 || i + static_cast<size_t>(extra) >= utf8.size()) {
            out += U'?';
            ++i;
            continue;
        }
        // 0x3F >> extra keeps the lead byte's payload bits: 0x1F for two-byte, 0x0F for three-byte
        // and 0x07 for four-byte sequences.
        char32_t c = extra == 0 ? b : (b & (0x3F >> extra));
        for (int k = 1; k <= extra; ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += c;
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// Frees the library on scope exit only if FT_Init_FreeType set it, so every early return in
// addHeaderLine releases what was made.
struct FreeTypeLibrary {
    FT_Library library = nullptr;
    ~FreeTypeLibrary() {
        if (library)
            FT_Done_FreeType(library);
    }
};

// Same for the face. It is declared after the library holder, so it is destroyed first, while the
// library still exists.
struct FreeTypeFace {
    FT_Face face = nullptr;
    ~FreeTypeFace() {
        if (face)
            FT_Done_Face(face);
    }
};

// Measures and draws one line of 1-bit text with a face it does not own. The face's current pixel
// size is state shared by all methods: cellOf changes it as it probes, and setSize must be the
// last call before width or draw.
class TextPainter {
  public:
    explicit TextPainter(FT_Face face) : face_(face) {}

    // The largest pixel size whose cell (ascender to descender) fits the given height.
    void setCellHeight(int cell) {
        int em = cell;
        // Steps down from em = cell until the face's ascender-to-descender height fits. If the
        // cell is 20 and the face measures 24 at 20 px, 19, 18 and so on are tried. The search
        // stops at 4 px even if that still does not fit.
        while (em > 4 && cellOf(em) > cell)
            --em;
        // cellOf already left the face at this size; setSize also records it in em_.
        setSize(em);
    }
    void setSize(int em) {
        em_ = em;
        FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(em));
    }
    int size() const { return em_; }

    // The sum of horizontal advances in whole pixels; FreeType gives them in 26.6 fixed point,
    // hence >> 6. Characters that fail to load add nothing, as draw skips them too. Kerning is not
    // applied.
    int width(const std::u32string& text) {
        int pen = 0;
        for (char32_t c : text)
            if (FT_Load_Char(face_, c, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) == 0)
                pen += static_cast<int>(face_->glyph->advance.x >> 6);
        return pen;
    }

    // Draws black glyph pixels with the cell's top at `top`; nothing at or past `right`.
    void draw(PageImage& image, int x, int top, const std::u32string& text, int right) {
        // The top of the cell plus the ascender in pixels puts the baseline where glyphs of this
        // size sit inside the cell.
        int baseline = top + static_cast<int>(face_->size->metrics.ascender >> 6);
        int pen = x;
        for (char32_t c : text) {
            if (FT_Load_Char(face_, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
                continue;
            FT_GlyphSlot glyph = face_->glyph;
            int advance = static_cast<int>(glyph->advance.x >> 6);
            // The first glyph whose advance would pass `right` ends the whole text, so the text is
            // cut after its last whole glyph.
            if (pen + advance > right)
                break;
            const FT_Bitmap& bitmap = glyph->bitmap;
            for (unsigned gy = 0; gy < bitmap.rows; ++gy) {
                // bitmap_top is the distance from the baseline up to the bitmap's first row.
                int y = baseline - glyph->bitmap_top + static_cast<int>(gy);
                if (y < 0 || y >= image.height)
                    continue;
                // pitch is the byte length of one bitmap row.
                const unsigned char* row = bitmap.buffer + static_cast<long>(gy) * bitmap.pitch;
                for (unsigned gx = 0; gx < bitmap.width; ++gx) {
                    // A mono bitmap holds 8 pixels per byte, most significant bit first: for gx =
                    // 10 that is byte 1, bit 7 - 2 = 5. A grey bitmap counts as ink from 128 up.
                    bool ink = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                                   ? (row[gx >> 3] >> (7 - (gx & 7))) & 1
                                   : row[gx] >= 128;
                    int px = pen + glyph->bitmap_left + static_cast<int>(gx);
                    // Pixels are clipped to the column's right limit and the image width; setPixel
                    // with false marks black.
                    if (ink && px >= 0 && px < right && px < image.width)
                        image.setPixel(px, y, false);
                }
            }
            pen += advance;
        }
    }

  private:
    // Sets the face to em pixels and returns ascender minus descender in pixels. The descender is
    // negative, so this is the full cell height.
    int cellOf(int em) {
        FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(em));
        return static_cast<int>((face_->size->metrics.ascender - face_->size->metrics.descender) >>
                                6);
    }

    // Borrowed from addHeaderLine's FreeTypeFace, which frees it.
    FT_Face face_;
    int em_ = 0;
};

}  // namespace

// Only the exact string "dd.mm.yyyy" selects the day-month-year layout; any other format gives
// year-month-day with a Latin label. Fields are zero-padded to two digits, and four for the year.
std::string headerDateText(const LocalDateTime& m, std::string_view dateFormat) {
    // snprintf cuts a longer result at 95 bytes and always terminates the text.
    char text[96];
    if (dateFormat == "dd.mm.yyyy")
        std::snprintf(text, sizeof text, "ПЕРЕДАНО:   %02d.%02d.%04d   %02d:%02d", m.day, m.month,
                      m.year, m.hour, m.minute);
    else
        std::snprintf(text, sizeof text, "DATE:   %04d-%02d-%02d   %02d:%02d", m.year, m.month,
                      m.day, m.hour, m.minute);
    return text;
}

// Numbers are written without padding: page 3 of 12 gives the label, "3", the separator word, then
// "12".
std::string headerPageText(int pageNumber, int pageCount) {
    return "СТРАНИЦА:   " + std::to_string(pageNumber) + " ИЗ " + std::to_string(pageCount);
}

Status addHeaderLine(const PageImage& page, const HeaderLine& header, PageImage& out,
                     const std::filesystem::path& fontFile) {
    // FreeType is started and shut down on each call; the holders release it on every return path.
    FreeTypeLibrary library;
    if (FT_Init_FreeType(&library.library) != 0)
        return Status::failure("the font engine could not start");
    FreeTypeFace face;
    if (FT_New_Face(library.library, fontFile.c_str(), 0, &face.face) != 0)
        return Status::failure("the header font could not be read: " + fontFile.string());

    // The output is kHeaderRows taller than the page, with the band left as filled.
    out = PageImage::filled(page.width, page.height + kHeaderRows);
    // Both images have the same width, so their strides match, and the page's bytes fit below the
    // band starting kHeaderRows rows in.
    std::copy(page.bytes.begin(), page.bytes.end(),
              out.bytes.begin() + static_cast<long>(out.stride()) * kHeaderRows);

    TextPainter painter(face.face);
    painter.setCellHeight(kHeaderCellHeight);
    // The sender text arrives as code page 1251 and is converted; the date and page texts are
    // already UTF-8.
    std::u32string sender = codePoints(cp1251ToUtf8(header.senderText));
    std::u32string date = codePoints(header.dateText);
    std::u32string pageText = codePoints(header.pageText);
    // The page column stops a gap short of the right edge. The loop below shrinks the font one
    // pixel at a time until the date fits between its column and the page column, and the page
    // text fits before pageRight. It stops at 8 px even if they still do not fit, and draw then
    // cuts them.
    int pageRight = out.width - kColumnGap;
    // One size for the line: small enough for the date and the page number to fit.
    while (painter.size() > 8 && (painter.width(date) > kHeaderPageX - kColumnGap - kHeaderDateX ||
                                  painter.width(pageText) > pageRight - kHeaderPageX))
        painter.setSize(painter.size() - 1);
    // The sender text is not part of the fit check, so a long sender is cut at the date column.
    painter.draw(out, kHeaderTextX, kHeaderTextTop, sender, kHeaderDateX - kColumnGap);
    painter.draw(out, kHeaderDateX, kHeaderTextTop, date, kHeaderPageX - kColumnGap);
    painter.draw(out, kHeaderPageX, kHeaderTextTop, pageText, pageRight);
    return Status::success();
}

}  // namespace pelmar::imaging
