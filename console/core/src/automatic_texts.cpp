/*
 * Maps each AutomaticText value to its English or Russian message. The values tapiError,
 * portClosed and initializationError are passed on to the engine's statusText, so the console
 * shows the engine's own words for them. Every other value is looked up in a fixed table by the
 * enum's numeric value.
 */
#include "pelmar/console/automatic_texts.h"

#include <array>

#include "pelmar/engine/status_texts.h"

namespace pelmar::console {

namespace {

// One message in both languages, held as views of string literals, so a returned view stays valid
// for the whole run.
struct Pair {
    std::string_view english;
    std::string_view russian;
};

// In the order of AutomaticText; the engine's own words where it has them.
constexpr std::array<Pair, 14> kTexts{{
    {"RING", "RING"},
    {"WAITING FOR CALL ...", "ОЖИДАНИЕ ЗВОНКА ..."},
    {"", ""},  // tapiError: the engine's
    {"", ""},  // portClosed: the engine's
    {"", ""},  // initializationError: the engine's
    {"UNKNOWN FILE FORMAT", "НЕИЗВЕСТНЫЙ ФОРМАТ ФАЙЛА"},
    {"WRONG NUMBER", "НЕВЕРНЫЙ НОМЕР"},
    {"MODE IS NOT SUPPORTED", "РЕЖИМ НЕ ПОДДЕРЖИВАЕТСЯ"},
    {"TASK LIST DAMAGED", "СПИСОК ЗАДАНИЙ ПОВРЕЖДЕН"},
    {"ANSWERING PERIOD NOT SET", "ПЕРИОД ОТВЕТА НЕ ЗАДАН"},
    {"ANSWERING PERIOD ENDS BEFORE IT BEGINS", "ПЕРИОД ОТВЕТА ЗАКАНЧИВАЕТСЯ ДО НАЧАЛА"},
    {"Scheduled transmission", "Передача по расписанию"},
    {"AUTO DELIVERING SERVER IS NOT INSTALLED", "СЕРВЕР АВТОРАССЫЛКИ НЕ УСТАНОВЛЕН"},
    {"Auto delivering server operates together with the answering machine only",
     "Сервер автоматической рассылки работает только совместно с автоответчиком"},
}};

}  // namespace

std::string_view automaticText(AutomaticText text, bool english) {
    using engine::StatusText;
    switch (text) {
        case AutomaticText::tapiError:
            return engine::statusText(StatusText::tapiError, english);
        case AutomaticText::portClosed:
            return engine::statusText(StatusText::portClosed, english);
        case AutomaticText::initializationError:
            return engine::statusText(StatusText::initializationError, english);
        default:
            break;
    }
    // The index depends on kTexts listing its rows in exactly the enumerator order. The three
    // empty rows only hold the places of the values returned above, so this line never reaches
    // them.
    const Pair& pair = kTexts[static_cast<size_t>(text)];
    return english ? pair.english : pair.russian;
}

}  // namespace pelmar::console
