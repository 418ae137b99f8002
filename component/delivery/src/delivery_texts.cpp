/*
 * Supplies the English and Russian wording for the delivery interval choices, and for the notice
 * that the delivery server works only with the answering machine.
 */
#include "pelmar/delivery/delivery_texts.h"

namespace pelmar::delivery {

namespace {

constexpr std::array<std::string_view, kIntervalCount> kEnglish{
    "5 min", "10 min", "30 min", "1 hour", "2 hours", "3 hours", "6 hours", "12 hours", "24 hours"};
constexpr std::array<std::string_view, kIntervalCount> kRussian{
    "5 мин", "10 мин", "30 мин", "1 час", "2 часа", "3 часа", "6 часов", "12 часов", "24 часа"};

}  // namespace

// An index outside 0..kIntervalCount-1 falls back to 0, so both -1 and 9 give the "5 min" wording.
std::string_view intervalText(int index, bool russian) {
    if (index < 0 || index >= kIntervalCount)
        index = 0;
    return russian ? kRussian[static_cast<std::size_t>(index)]
                   : kEnglish[static_cast<std::size_t>(index)];
}

TwoLines needsAnsweringText(bool russian) {
    if (russian)
        return {"Сервер автоматической рассылки работает", "только совместно с автоответчиком"};
    return {"Auto delivering server operates", "together with the answering machine only"};
}

}  // namespace pelmar::delivery
