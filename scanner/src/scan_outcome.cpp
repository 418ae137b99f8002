#include "pelmar/scanner/scan_outcome.h"

namespace pelmar::scanner {

std::string outcomeText(const ScanOutcome& outcome, bool english) {
    std::string text;
    switch (outcome.exit) {
        case ScanExit::Written:
            return {};
        case ScanExit::Cancelled:
            text = english ? "Scanning was cancelled" : "Сканирование отменено";
            break;
        case ScanExit::NoScanner:
            text = english ? "No scanner was found" : "Сканер не найден";
            break;
        case ScanExit::Busy:
            text = english ? "The scanner is busy" : "Сканер занят";
            break;
        case ScanExit::ScannerError:
            text = english ? "Scanner error" : "Ошибка сканера";
            break;
        case ScanExit::NotWritten:
            text = english ? "The scanned page was not saved"
                           : "Отсканированная страница не сохранена";
            break;
        case ScanExit::Usage:
            text = english ? "Wrong arguments" : "Неверные аргументы";
            break;
    }
    if (!outcome.detail.empty())
        text += ": " + outcome.detail;
    return text;
}

std::string usageText(bool english) {
    if (english)
        return "Usage: imquir /71 | /72 | --list | --help\n"
               "  /71     scan one page into TFD/~scan.bmp of the installation folder\n"
               "  /72     choose the scanner\n"
               "  --list  list the scanners (name, tab, vendor and model)\n"
               "Exit codes: 0 done, 1 cancelled, 2 no scanner, 3 scanner busy, 4 scanner error,\n"
               "            5 page file not written, 64 wrong arguments\n";
    return "Использование: imquir /71 | /72 | --list | --help\n"
           "  /71     сканировать одну страницу в TFD/~scan.bmp папки установки\n"
           "  /72     выбрать сканер\n"
           "  --list  список сканеров (имя, табуляция, изготовитель и модель)\n"
           "Коды выхода: 0 готово, 1 отменено, 2 нет сканера, 3 сканер занят, 4 ошибка сканера,\n"
           "             5 файл страницы не записан, 64 неверные аргументы\n";
}

}  // namespace pelmar::scanner
