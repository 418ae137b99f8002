#include "pelmar/engine/transmit_texts.h"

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

}  // namespace pelmar::engine
