#include "pelmar/engine/status_texts.h"

#include <array>

namespace pelmar::engine {
namespace {

struct Pair {
    std::string_view english;
    std::string_view russian;
};

constexpr std::array<Pair, 11> kStatus = {{
    {"COMM PORT ERROR", "COMM ПОРТ ЗАНЯТ"},
    {"TAPI ERROR", "ОШИБКА TAPI"},
    {"INITIALIZING TAPI", "ИНИЦИАЛИЗАЦИЯ TAPI"},
    {"INITIALIZING: COMM", "ИНИЦИАЛИЗАЦИЯ: COMM"},
    {"UNKNOWN FAX CLASS", "НЕ ОПРЕДЕЛЕН КЛАСС ФАКСА"},
    {"END OF SESSION", "СЕАНС ЗАВЕРШЕН"},
    {"SESSION CANCELLED", "ПРИНУДИТЕЛЬНОЕ ЗАВЕРШЕНИЕ"},
    {"WAIT TIME IS OVER", "ИСТЕКЛО ВРЕМЯ ОЖИДАНИЯ"},
    {"ABNORMAL TERMINATION", "АВАРИЙНОЕ ЗАВЕРШЕНИЕ"},
    {"PORT CLOSED", "ПОРТ ЗАКРЫТ"},
    {"INITIALIZATION ERROR", "ОШИБКА ИНИЦИАЛИЗАЦИИ"},
}};

}  // namespace

std::string_view statusText(StatusText text, bool english) {
    const Pair& pair = kStatus[static_cast<size_t>(text)];
    return english ? pair.english : pair.russian;
}

}  // namespace pelmar::engine
