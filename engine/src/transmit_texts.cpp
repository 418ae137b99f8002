#include "pelmar/engine/transmit_texts.h"

#include "pelmar/platform/codepage.h"

namespace pelmar::engine {

std::string_view transmitText(TransmitText text, bool english) {
    switch (text) {
        case TransmitText::connecting:
            return english ? "CONNECTING ..." : "СОЕДИНЕНИЕ ...";
        case TransmitText::definingParameters:
            return english ? "DEFINING PARAMETERS ..." : "ОПРЕДЕЛЕНИЕ ПАРАМЕТРОВ";
        case TransmitText::transmissionPage:
            return english ? "TRANSMISSION: PAGE " : "ПЕРЕДАЧА: СТРАНИЦА ";
        case TransmitText::closingSession:
            return english ? "CLOSING SESSION ..." : "ЗАВЕРШЕНИЕ СЕАНСА ...";
        case TransmitText::pressStop:
            return english ? "PRESS THE \"STOP\" BUTTON" : "НАЖМИТЕ КНОПКУ \"СТОП\"";
        case TransmitText::highQuality:
            return english ? "HIGH QUALITY" : "ВЫС. КАЧЕСТВО";
        case TransmitText::normalQuality:
            return english ? "NORMAL QUALITY" : "НОРМ. КАЧЕСТВО";
        case TransmitText::errorInProgram:
            return english ? "ERROR IN PROGRAM" : "ОШИБКА В ПРОГРАММЕ";
        case TransmitText::redialPause:
            return english ? "REDIAL IN " : "ПОВТОР ЧЕРЕЗ ";
    }
    return {};
}

namespace {

// The length of the UTF-8 sequence a lead byte starts; 0 for a byte that cannot lead one.
size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

}  // namespace

std::string headerLineCp1251(std::string_view utf8) {
    std::string out;
    for (size_t at = 0; at < utf8.size();) {
        size_t length = sequenceLength(static_cast<unsigned char>(utf8[at]));
        if (length == 0 || at + length > utf8.size()) {
            out += '?';
            ++at;
            continue;
        }
        std::string_view character = utf8.substr(at, length);
        std::optional<std::string> converted = utf8ToCp1251(character);
        out += converted ? *converted : "?";
        // A whole character the code page lacks is one "?"; a broken sequence gives up only
        // its first byte, so it never swallows the character after it.
        at += converted || isValidUtf8(character) ? length : 1;
    }
    return out;
}

}  // namespace pelmar::engine
