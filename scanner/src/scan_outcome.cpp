/*
 * Builds the outcomes that report how a scan ended and turns them into English or Russian
 * messages. Each factory sets an exit kind and a reason, and each one fills detail. failure and
 * ofFile fill it from the English text of the reason, ofDriver and nonsense from the text they are
 * given, and ofStatus from the failed status's message. outcomeText starts from a heading chosen
 * by the exit kind and adds the reason's text after a colon.
 */
#include "pelmar/scanner/scan_outcome.h"

#include <sane/sane.h>

namespace pelmar::scanner {
namespace {

// The driver's status in Russian; the driver's own (English) words are the English text.
const char* russianDriverStatus(int status) {
    // Any status not listed, including SANE_STATUS_GOOD and SANE_STATUS_EOF, gets the generic
    // text.
    switch (status) {
        case SANE_STATUS_UNSUPPORTED:
            return "операция не поддерживается";
        case SANE_STATUS_CANCELLED:
            return "операция отменена";
        case SANE_STATUS_DEVICE_BUSY:
            return "устройство занято";
        case SANE_STATUS_INVAL:
            return "недопустимые параметры";
        case SANE_STATUS_JAMMED:
            return "в устройстве подачи застряла бумага";
        case SANE_STATUS_NO_DOCS:
            return "в устройстве подачи нет документов";
        case SANE_STATUS_COVER_OPEN:
            return "крышка сканера открыта";
        case SANE_STATUS_IO_ERROR:
            return "ошибка ввода-вывода устройства";
        case SANE_STATUS_NO_MEM:
            return "недостаточно памяти";
        case SANE_STATUS_ACCESS_DENIED:
            return "доступ к сканеру запрещён";
        default:
            return "неизвестная ошибка драйвера";
    }
}

std::string reasonText(const ScanOutcome& o, bool en) {
    switch (o.reason) {
        case ScanReason::none:
            return {};
        case ScanReason::driverStatus:
            // In English this repeats the detail built by the caller, such as outcomeOfStatus's
            // status text with its context. In Russian the text is chosen by the status code
            // alone, so that context is not shown.
            return en ? o.detail : russianDriverStatus(o.saneStatus);
        case ScanReason::file:
            // A file failure of unspecified kind uses detail, which ofStatus sets to the failed
            // status's message. Otherwise describe builds the text in the requested language.
            return o.file.kind == FailureKind::unspecified ? o.detail : describe(o.file, en);
        case ScanReason::anotherScan:
            return en ? "another scan is running" : "уже идёт другое сканирование";
        case ScanReason::noInstallFolder:
            return en ? "no installation folder is set" : "папка установки не задана";
        case ScanReason::installFolderMissing:
            return (en ? "the installation folder " : "папка установки ") + o.subject +
                   (en ? " does not exist" : " не существует");
        case ScanReason::notConnected:
            // subject carries the device name that was asked for.
            return o.subject + (en ? " is not connected" : " не подключён");
        case ScanReason::noneChosen:
            return en ? "no scanner has been chosen" : "сканер не выбран";
        case ScanReason::libraryNotStarted:
            return en ? "the SANE library did not start" : "библиотека SANE не запустилась";
        case ScanReason::driverNonsense:
            // In English this is the driver-related description given to nonsense; in Russian it
            // is one fixed text.
            return en ? o.detail : "драйвер сканера сообщил невозможные данные";
        case ScanReason::noImage:
            return en ? "the scanner sent no image" : "сканер не прислал изображения";
        case ScanReason::outOfMemory:
            return en ? "out of memory" : "недостаточно памяти";
        case ScanReason::noWindows:
            return (en ? "the scanner windows cannot be shown: "
                       : "окна сканера не могут быть показаны: ") +
                   o.detail;
    }
    // Reached only for a reason value outside the listed cases.
    return {};
}

}  // namespace

ScanOutcome ScanOutcome::failure(ScanExit e, ScanReason why, std::string subject) {
    ScanOutcome o;
    o.exit = e;
    o.reason = why;
    o.subject = std::move(subject);
    // This runs after exit, reason and subject are set, because reasonText reads them.
    o.detail = reasonText(o, true);
    return o;
}

ScanOutcome ScanOutcome::ofFile(ScanExit e, FailureDetail file) {
    ScanOutcome o;
    o.exit = e;
    o.reason = ScanReason::file;
    o.file = std::move(file);
    o.detail = describe(o.file, true);
    return o;
}

ScanOutcome ScanOutcome::ofStatus(ScanExit e, const Status& failed) {
    // ofFile's describe-based detail is replaced by the status's own message.
    ScanOutcome o = ofFile(e, failed.detail());
    o.detail = failed.message();
    return o;
}

ScanOutcome ScanOutcome::ofDriver(ScanExit e, int saneStatus, std::string detail) {
    ScanOutcome o;
    o.exit = e;
    o.reason = ScanReason::driverStatus;
    o.saneStatus = saneStatus;
    o.detail = std::move(detail);
    return o;
}

ScanOutcome ScanOutcome::nonsense(std::string detail) {
    ScanOutcome o;
    o.exit = ScanExit::ScannerError;
    o.reason = ScanReason::driverNonsense;
    o.detail = std::move(detail);
    return o;
}

std::string outcomeText(const ScanOutcome& outcome, bool english) {
    std::string text;
    switch (outcome.exit) {
        case ScanExit::Written:
            // A written page has no message, even if a reason is set.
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
    // The reason is added only when it has text. For example, NoScanner with noneChosen in English
    // gives "No scanner was found: no scanner has been chosen".
    if (const std::string why = reasonText(outcome, english); !why.empty())
        text += ": " + why;
    return text;
}

std::string usageText(bool english) {
    // The two languages list the same options and the same exit codes.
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
