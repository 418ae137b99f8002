/*
 * Turns reader outcomes into user-facing text. tiffMessageText gives a Russian or English sentence
 * for each TiffMessage, and tiffCompressionName describes a compression code, which readFields
 * uses as the detail of an unsupported-compression refusal.
 */
#include <cstdio>

#include "pelmar/imaging/tiff_reader.h"

namespace pelmar::imaging {

// None, and any value without a case, falls through to an empty string. The pages argument is used
// only by the Russian too-many-pages text; the English text states the limit without it.
std::string tiffMessageText(TiffMessage message, bool russian, int pages) {
    switch (message) {
        case TiffMessage::NotTiff:
            return russian ? "Указанный файл не является файлом изображения TIFF"
                           : "This file is not in TIFF format";
        case TiffMessage::ByteOrderNotSupported:
            return russian ? "Данный формат TIFF не поддерживается Pelmar"
                           : "This format of TIFF is not supported by Pelmar";
        case TiffMessage::TooWide:
            return russian ? "Слишком большая ширина изображения"
                           : "The size of the image is too large";
        case TiffMessage::TooHigh:
            return russian ? "Слишком большая высота изображения"
                           : "The height of the image is too large";
        case TiffMessage::MonochromeOnly:
            return russian ? "Pelmar поддерживает только монохромные изображения\nв формате TIFF "
                             "без сжатия или со сжатием по схеме G3"
                           : "Pelmar supports only monochrome images\nin TIFF format without "
                             "compression or with G3 compression";
        case TiffMessage::Color:
            return russian ? "Pelmar не поддерживает цветные TIFF изображения"
                           : "Color TIFF files are not supported";
        case TiffMessage::OneLevelOnly:
            return russian ? "Pelmar поддерживает только 1-уровневые изображения"
                           : "Pelmar supports only 1-level images";
        case TiffMessage::TwoDimensional:
            return russian ? "Pelmar не использует 2 - х мерное кодирование"
                           : "Pelmar does not implement 2 - dimensional coding";
        case TiffMessage::RequiredFieldMissing:
            return russian ? "В указанном файле отсутствует обязательное поле"
                           : "Required field is missing";
        case TiffMessage::TooManyPages: {
            if (!russian)
                return "Too many pages in document.\nMust be less or equal 30";
            // snprintf writes at most sizeof text bytes, truncating instead of overflowing if the
            // formatted count made the text longer.
            char text[160];
            std::snprintf(text, sizeof text,
                          "Слишком много страниц в документе: %d\nДолжно быть не боьше 30", pages);
            // The char array is copied into the returned std::string before the buffer goes out of
            // scope.
            return text;
        }
        case TiffMessage::Damaged:
            return russian ? "Файл TIFF повреждён" : "The TIFF file is damaged";
        case TiffMessage::CannotRead:
            return russian ? "Не удалось прочитать файл" : "The file cannot be read";
        case TiffMessage::None:
            break;
    }
    return {};
}

// A known code gives its name followed by the number; any other code gives "unknown" followed by
// the number. For example, 5 gives "LZW (compression 5)" and 9 gives "unknown (compression 9)".
// Codes 8 and 32946 share the name Deflate, so only the number tells them apart.
std::string tiffCompressionName(uint32_t compression) {
    const char* name = nullptr;
    switch (compression) {
        case 1:
            name = "uncompressed";
            break;
        case 2:
            name = "T.4 one-dimensional, byte-aligned rows";
            break;
        case 3:
            name = "T.4";
            break;
        case 4:
            name = "T.6";
            break;
        case 5:
            name = "LZW";
            break;
        case 6:
            name = "old-style JPEG";
            break;
        case 7:
            name = "JPEG";
            break;
        case 8:
            name = "Deflate";
            break;
        case 32771:
            name = "word-aligned T.4 one-dimensional";
            break;
        case 32773:
            name = "PackBits";
            break;
        case 32946:
            name = "Deflate";
            break;
        case 34661:
            name = "JBIG";
            break;
        case 34712:
            name = "JPEG 2000";
            break;
        case 34925:
            name = "LZMA";
            break;
        case 50000:
            name = "Zstandard";
            break;
        case 50001:
            name = "WebP";
            break;
        default:
            break;
    }
    // The number is always appended, so the detail stays exact even for named codes.
    std::string number = "(compression " + std::to_string(compression) + ")";
    return name ? std::string(name) + " " + number : "unknown " + number;
}

}  // namespace pelmar::imaging
