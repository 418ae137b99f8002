/*
 * Gives the fixed status texts of reception, each in English or in a second language, chosen by
 * one flag.
 */
#include "pelmar/engine/receive_texts.h"

namespace pelmar::engine {

// Returns the English text when english is set and the other text otherwise. A value outside the
// listed cases gives an empty view. The page text ends in a space because receivePages appends the
// page number to it.
std::string_view receiveText(ReceiveText text, bool english) {
    switch (text) {
        case ReceiveText::waitingForCall:
            return english ? "WAITING FOR CALL ..." : "ОЖИДАНИЕ ЗВОНКА ...";
        case ReceiveText::definingParameters:
            return english ? "DEFINING PARAMETERS ..." : "ОПРЕДЕЛЕНИЕ ПАРАМЕТРОВ";
        case ReceiveText::receivingPage:
            return english ? "RECEIVING: PAGE " : "ПРИЕМ: СТРАНИЦА ";
        case ReceiveText::closingSession:
            return english ? "CLOSING SESSION ..." : "ЗАВЕРШЕНИЕ СЕАНСА ...";
        case ReceiveText::outOfMemory:
            return english ? "OUT OF MEMORY" : "НЕДОСТАТОЧНО ПАМЯТИ";
        case ReceiveText::noCarrier:
            return english ? "NO CARRIER" : "НЕТ СИГНАЛА В ЛИНИИ";
        case ReceiveText::highQuality:
            return english ? "HIGH QUALITY" : "ВЫС. КАЧЕСТВО";
        case ReceiveText::normalQuality:
            return english ? "NORMAL QUALITY" : "НОРМ. КАЧЕСТВО";
        case ReceiveText::pressStop:
            return english ? "PRESS THE \"STOP\" BUTTON" : "НАЖМИТЕ КНОПКУ \"СТОП\"";
    }
    return {};
}

}  // namespace pelmar::engine
