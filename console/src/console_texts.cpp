/*
 * Holds the console's fixed texts in English and Russian and formats the page counter and the
 * clock fields. text() looks up a Text value in a switch that pairs both languages, then picks
 * one. printable() flattens outside text to a single line. The clock functions use their own name
 * tables and weekday arithmetic, so their output never follows the system locale.
 */
#include "console_texts.h"

#include <QRegularExpression>
#include <array>

namespace pelmar::console {

namespace {

// Both languages of one text as UTF-8 literals; text() chooses the member.
struct Pair {
    const char* en;
    const char* ru;
};

// Each Text value has a case here. A value outside the enum falls through to the empty pair after
// the switch.
Pair pairOf(Text which) {
    switch (which) {
        case Text::automodeActive:
            return {"AUTOMODE IS ACTIVE", "ВКЛЮЧЕН АВТ. РЕЖИМ"};
        case Text::modeNotSupported:
            return {"MODE IS NOT SUPPORTED", "РЕЖИМ НЕ ПОДДЕРЖИВАЕТСЯ"};
        case Text::unacceptableFormat:
            return {"UNACCEPTABLE FORMAT", "НЕПРИЕМЛЕМЫЙ ФОРМАТ"};
        case Text::errorInProgram:
            return {"ERROR IN PROGRAM", "ОШИБКА В ПРОГРАММЕ"};
        case Text::unknownFileFormat:
            return {"UNKNOWN FILE FORMAT", "НЕИЗВЕСТНЫЙ ФОРМАТ ФАЙЛА"};
        case Text::programNotFound:
            // Texts ending in ": " are prefixes that callers complete with a name, an identifier
            // or a count, as showError(Text::programNotFound, name) does.
            return {"PROGRAM NOT FOUND: ", "ПРОГРАММА НЕ НАЙДЕНА: "};
        case Text::componentNotFound:
            return {"COMPONENT NOT FOUND: ", "КОМПОНЕНТ НЕ НАЙДЕН: "};
        case Text::sessionRunning:
            return {"SESSION IN PROGRESS", "ИДЕТ СЕАНС СВЯЗИ"};
        case Text::noDocument:
            return {"NO DOCUMENT", "НЕТ ДОКУМЕНТА"};
        case Text::newItems:
            return {"NEW: ", "НОВЫХ: "};
        case Text::menuOptions:
            return {"Options", "Параметры"};
        case Text::menuHelp:
            return {"Help", "Справка"};
        case Text::menuAbout:
            return {"About...", "О программе..."};
        case Text::menuModemInfo:
            return {"Modem information", "Информация о модеме"};
        case Text::menuExit:
            return {"Exit", "Закрыть"};
        case Text::getNumber:
            return {"Get number", "Получить номер"};
        case Text::addNumber:
            return {"Add number", "Добавить номер"};
        case Text::trayRestore:
            return {"Restore window", "Восстановить окно"};
        case Text::trayExit:
            return {"Exit", "Закрыть"};
        case Text::closeQuestion:
            return {
                "Autorecord mode is active. Closing the application\n"
                "will cause its termination. Exit anyway?",
                "Активен режим автоприема. Завершение программы\n"
                "приведет к его отключению. Завершить программу все равно?"};
        case Text::aboutDescription:
            return {"Fax & voice messaging system for Linux.",
                    "Программа для приема и передачи голосовых и\nфакс-сообщений для Linux."};
        case Text::aboutVersion:
            return {"Version 3.6", "Версия 3.6"};
        case Text::soundCard:
            return {"SOUND CARD", "ЗВУК. КАРТА"};
        case Text::protocolSave:
            return {"Save", "Сохранить"};
        case Text::protocolTitle:
            return {"Protocol", "Протокол"};
        // These are Qt file-dialog filter strings, with entries separated by ";;".
        case Text::saveTraceFilters:
            return {"Text document(*.txt);;All files(*.*)",
                    "Текстовый документ(*.txt);;Все файлы(*.*)"};
        case Text::openDocumentFilters:
            return {
                "Image files (*.pmx;*.tif;*.bmp);;PDF and PostScript (*.pdf;*.ps);;"
                "MS Office documents(*.doc;*.docx;*.rtf;*.odt;*.xls;*.xlsx;*.xlc;*.ods);;"
                "Text document (*.txt)",
                "Файлы изображений (*.pmx;*.tif;*.bmp);;PDF и PostScript (*.pdf;*.ps);;"
                "Документы MS Office (*.doc;*.docx;*.rtf;*.odt;*.xls;*.xlsx;*.xlc;*.ods);;"
                "Текстовый документ (*.txt)"};
        case Text::saveDocumentFilters:
            return {"Fax-document Pelmar(*.pmx);;TIFF image(*.tif)",
                    "Факс-документ Pelmar(*.pmx);;TIFF изображение(*.tif)"};
        case Text::voiceFileFilter:
            return {"Sound file(*.wav)", "Файл звукозаписи(*.wav)"};
        case Text::preparingDocument:
            return {"DOCUMENT IS BEING PREPARED", "ИДЕТ ПОДГОТОВКА ДОКУМЕНТА"};
        case Text::preparingConverting:
            return {"CONVERTING THE DOCUMENT", "ПРЕОБРАЗОВАНИЕ ДОКУМЕНТА"};
        case Text::preparingPages:
            return {"PAGES READY: ", "ГОТОВО СТРАНИЦ: "};
        case Text::preparingWriting:
            return {"WRITING THE DOCUMENT", "ЗАПИСЬ ДОКУМЕНТА"};
        case Text::preparingStopped:
            return {"STOPPED", "ОСТАНОВЛЕНО"};
        case Text::scanning:
            return {"SCANNING", "СКАНИРОВАНИЕ"};
        case Text::addPageQuestion:
            return {"Add page to existing document?", "Добавить страницу к документу?"};
        case Text::recording:
            return {"RECORDING", "ЗАПИСЬ"};
        case Text::noSoundDevice:
            return {"NO SOUND DEVICE", "НЕТ ЗВУКОВОГО УСТРОЙСТВА"};
    }
    return {"", ""};
}

// Our own weekday and month names: the clock never depends on the system's locale.
constexpr std::array<const char*, 7> kWeekdaysEn = {"SUN", "MON", "TUE", "WED",
                                                    "THU", "FRI", "SAT"};
// The weekday tables are indexed with 0 = Sunday, matching weekday(); the month tables use 0 =
// January.
constexpr std::array<const char*, 7> kWeekdaysRu = {"ВС", "ПН", "ВТ", "СР", "ЧТ", "ПТ", "СБ"};
constexpr std::array<const char*, 12> kMonthsEn = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr std::array<const char*, 12> kMonthsRu = {"ЯНВ", "ФЕВ", "МАР", "АПР", "МАЯ", "ИЮН",
                                                   "ИЮЛ", "АВГ", "СЕН", "ОКТ", "НОЯ", "ДЕК"};

// 0 = Sunday, by Sakamoto's method over the proleptic Gregorian calendar.
int weekday(int year, int month, int day) {
    // There is one offset per month, January first. Counting January and February in the previous
    // year puts the leap day at the end of that year.
    static constexpr int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3)
        --year;
    // Worked example: 13 Dec 2026 gives 2026 + 506 − 20 + 5 + 4 + 13 = 2534, and 2534 % 7 = 0, a
    // Sunday, as in the header's example.
    return (year + year / 4 - year / 100 + year / 400 + kOffsets[month - 1] + day) % 7;
}

}  // namespace

QString text(Text which, bool english) {
    Pair pair = pairOf(which);
    // The literals are UTF-8, so the Russian texts need fromUtf8 and not a Latin-1 conversion.
    return QString::fromUtf8(english ? pair.en : pair.ru);
}

QString printable(QString text) {
    // Each run of control characters (0x00–0x1f and DEL) becomes one space, then the ends are
    // trimmed: "a\r\nb\t" gives "a b". The expression is compiled once and shared between calls.
    static const QRegularExpression kControls(QStringLiteral("[\\x00-\\x1f\\x7f]+"));
    return text.replace(kControls, QStringLiteral(" ")).trimmed();
}

QString sheetsText(int page, int pages, bool english) {
    return (english ? QStringLiteral("PAGE %1 OF %2") : QStringLiteral("ЛИСТ %1 ИЗ %2"))
        .arg(page)
        .arg(pages);
}

QString clockTime(const LocalDateTime& m) {
    // Each part is zero-padded to two digits, so 9:5:3 gives "09:05:03".
    return QStringLiteral("%1:%2:%3")
        .arg(m.hour, 2, 10, QLatin1Char('0'))
        .arg(m.minute, 2, 10, QLatin1Char('0'))
        .arg(m.second, 2, 10, QLatin1Char('0'));
}

QString clockDate(const LocalDateTime& m, bool english, bool monthFirst) {
    // The month is clamped to 1–12 before indexing, so an out-of-range month shows January or
    // December instead of reading past the table. The weekday is computed from the same clamped
    // month.
    int month = std::clamp(m.month, 1, 12) - 1;
    QString day = QString::fromUtf8(
        (english ? kWeekdaysEn
                 : kWeekdaysRu)[static_cast<size_t>(weekday(m.year, month + 1, m.day))]);
    QString monthName =
        QString::fromUtf8((english ? kMonthsEn : kMonthsRu)[static_cast<size_t>(month)]);
    // monthFirst only swaps the day and the month: "DEC 13 2026" against "13 DEC 2026".
    QString date = monthFirst ? QStringLiteral("%1 %2 %3").arg(monthName).arg(m.day).arg(m.year)
                              : QStringLiteral("%1 %2 %3").arg(m.day).arg(monthName).arg(m.year);
    // A Russian date carries "г." (the year) after the year, as it is written by hand; an
    // English one needs no mark at all.
    return day + QStringLiteral(". ") + date + (english ? QString() : QStringLiteral(" Г."));
}

}  // namespace pelmar::console
