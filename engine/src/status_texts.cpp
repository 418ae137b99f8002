/*
 * Holds the English and Russian wording of the engine's status messages. statusText picks the pair
 * at the StatusText value and returns one side of it by the english flag.
 */
#include "pelmar/engine/status_texts.h"

#include <array>

namespace pelmar::engine {
namespace {

struct Pair {
    std::string_view english;
    std::string_view russian;
};

// Rows are found by the enum value alone, so their order must match StatusText, and a new status
// needs a row at its place.
constexpr std::array<Pair, 18> kStatus = {{
    {"COMM PORT ERROR", "ОШИБКА COMM ПОРТА"},
    {"TAPI ERROR", "ОШИБКА TAPI"},
    {"INITIALIZING TAPI", "ИНИЦИАЛИЗАЦИЯ TAPI"},
    {"INITIALIZING: ", "ИНИЦИАЛИЗАЦИЯ: "},
    {"UNKNOWN FAX CLASS", "НЕ ОПРЕДЕЛЕН КЛАСС ФАКСА"},
    {"END OF SESSION", "СЕАНС ЗАВЕРШЕН"},
    {"SESSION CANCELLED", "ПРИНУДИТЕЛЬНОЕ ЗАВЕРШЕНИЕ"},
    {"WAIT TIME IS OVER", "ИСТЕКЛО ВРЕМЯ ОЖИДАНИЯ"},
    {"ABNORMAL TERMINATION", "АВАРИЙНОЕ ЗАВЕРШЕНИЕ"},
    {"PORT CLOSED", "ПОРТ ЗАКРЫТ"},
    {"INITIALIZATION ERROR", "ОШИБКА ИНИЦИАЛИЗАЦИИ"},
    {"BUSY", "ЗАНЯТО"},
    {"NO ANSWER", "НЕТ ОТВЕТА"},
    {"RECORD (SEC.):", "ЗАПИСЬ (СЕК.):"},
    {"WRONG WAV FILE FORMAT", "НЕВЕРНЫЙ ФОРМАТ WAV ФАЙЛА"},
    {"UNKNOWN ERROR", "НЕИЗВЕСТНАЯ ОШИБКА"},
    {"UNACCEPTABLE FORMAT", "НЕПРИЕМЛЕМЫЙ ФОРМАТ"},
    {"DIALING ...", "НАБОР НОМЕРА ..."},
}};

}  // namespace

std::string_view statusText(StatusText text, bool english) {
    const Pair& pair = kStatus[static_cast<size_t>(text)];
    return english ? pair.english : pair.russian;
}

}  // namespace pelmar::engine
