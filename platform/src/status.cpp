/*
 * Turns a structured failure record (kind, path, system error number, a flag and an extra number)
 * into a readable message in English or Russian. Status::failure stores the English text as the
 * message and keeps the record, so describe(Status, bool) can later write the same failure again
 * in either language. describe(FailureDetail, bool) picks a sentence by kind and adds the system
 * reason from systemReason. Russian reasons come from a fixed table of errno values in
 * russianReason, and English ones come from strerror.
 */
#include "pelmar/platform/status.h"

#include <cerrno>
#include <cstring>

namespace pelmar {
namespace {

// Covers only the listed errno values and returns nullptr for any other number, so systemReason
// can fall back to a numbered text. EMFILE and ENFILE share one reason.
const char* russianReason(int errorNumber) {
    switch (errorNumber) {
        case ENOENT:
            return "нет такого файла или каталога";
        case EACCES:
            return "доступ запрещён";
        case EPERM:
            return "операция не разрешена";
        case EBUSY:
            return "устройство занято";
        case EIO:
            return "ошибка ввода-вывода";
        case ENXIO:
            return "нет такого устройства или адреса";
        case ENODEV:
            return "нет такого устройства";
        case ENOTTY:
            return "не терминал";
        case ENOSPC:
            return "на устройстве не осталось места";
        case EFBIG:
            return "файл слишком велик";
        case EROFS:
            return "файловая система только для чтения";
        case EISDIR:
            return "это каталог";
        case ENOTDIR:
            return "не каталог";
        case ENAMETOOLONG:
            return "слишком длинное имя файла";
        case EEXIST:
            return "файл уже существует";
        case EDQUOT:
            return "превышена дисковая квота";
        case ELOOP:
            return "символическая ссылка не допускается";
        case EAGAIN:
            return "ресурс временно недоступен";
        case EINVAL:
            return "недопустимый аргумент";
        case ENOMEM:
            return "недостаточно памяти";
        case EMFILE:
        case ENFILE:
            return "слишком много открытых файлов";
        case EXDEV:
            return "ссылка между разными файловыми системами";
        case ETXTBSY:
            return "текстовый файл занят";
        case ETIMEDOUT:
            return "время ожидания истекло";
        case EINTR:
            return "прервано сигналом";
        case EPIPE:
            return "канал разорван";
        default:
            return nullptr;
    }
}

// "PATH: reason", or the reason alone when no path is known.
std::string onPath(const std::string& path, const std::string& reason) {
    // Example: path "" with reason "x" gives "x", and path "/a" gives "/a: x".
    return path.empty() ? reason : path + ": " + reason;
}

}  // namespace

Status Status::failure(FailureDetail detail) {
    // The message is always built in English (true). It must be built before the detail is moved
    // into the status, because describe reads the detail that the next line empties.
    Status status(describe(detail, true));
    status.detail_ = std::move(detail);
    return status;
}

// Only English goes through strerror, so its wording comes from the C library. Russian text never
// does. For an errno missing from the table, the Russian result is the number after a fixed
// prefix.
std::string systemReason(int errorNumber, bool english) {
    if (!english) {
        if (const char* reason = russianReason(errorNumber))
            return reason;
        // No English words in a Russian message: the number says which error it was.
        return "системная ошибка " + std::to_string(errorNumber);
    }
    return std::strerror(errorNumber);
}

// The reason is computed for every kind, even for kinds that never print it, such as notAFolder or
// portInUse. Only cannotRead and cannotWrite go through onPath, so only they drop the path and ":
// " when the path is empty. Every other kind prints the path as it is.
std::string describe(const FailureDetail& d, bool en) {
    const std::string reason = systemReason(d.errorNumber, en);
    const std::string& p = d.path;
    // Adds the "unchanged" note only when leftUnchanged is set. Only cannotWrite and cannotReplace
    // pass their text through it.
    auto unchanged = [&](std::string text) {
        if (d.leftUnchanged)
            text += en ? " (the file is unchanged)" : " (файл не изменён)";
        return text;
    };
    switch (d.kind) {
        case FailureKind::unspecified:
            break;
        case FailureKind::cannotOpen:
            return (en ? "cannot open " : "не удаётся открыть ") + p + ": " + reason;
        case FailureKind::cannotCreateIn:
            return (en ? "cannot create a file in " : "не удаётся создать файл в папке ") + p +
                   ": " + reason;
        case FailureKind::cannotCreateFolder:
            return (en ? "cannot create the folder " : "не удаётся создать папку ") + p + ": " +
                   reason;
        case FailureKind::cannotUseFolder:
            return (en ? "cannot use the folder " : "не удаётся использовать папку ") + p + ": " +
                   reason;
        case FailureKind::cannotProtect:
            // English puts "owner-only" after the path while Russian ends with the path, so the
            // separator before the reason differs by language.
            return (en ? "cannot make " : "не удаётся закрыть доступ других к ") + p +
                   (en ? " owner-only: " : ": ") + reason;
        case FailureKind::notAFolder:
            return p + (en ? " is not a folder" : " не папка");
        case FailureKind::foreignFolder:
            return (en ? "the folder " : "папка ") + p +
                   (en ? " belongs to another user and is not used"
                       : " принадлежит другому пользователю и не используется");
        case FailureKind::cannotRead:
            return (en ? "cannot read " : "не удаётся прочитать ") + onPath(p, reason);
        case FailureKind::cannotWrite:
            return unchanged((en ? "cannot write " : "не удаётся записать ") + onPath(p, reason));
        case FailureKind::cannotReplace:
            return unchanged((en ? "cannot replace " : "не удаётся заменить ") + p + ": " + reason);
        case FailureKind::cannotLock:
            return (en ? "cannot lock " : "не удаётся заблокировать ") + p + ": " + reason;
        case FailureKind::notSerialDevice:
            return p + (en ? " is not a serial device" : " не последовательное устройство");
        case FailureKind::portInUse:
            // Uses d.number, the process number, rather than errorNumber, so no system reason
            // appears in this message.
            return p + (en ? " is in use by process " : " занят процессом ") +
                   std::to_string(d.number);
        case FailureKind::portAlreadyOpen:
            return p + (en ? " is already open" : " уже открыт");
        case FailureKind::noLockFolder:
            return (en ? "no writable lock folder for "
                       : "нет доступной для записи папки блокировки для ") +
                   p;
        case FailureKind::portSetup:
            return p + (en ? ": cannot set up the port: " : ": не удаётся настроить порт: ") +
                   reason;
    }
    // Reached for unspecified, which yields an empty string. describe(Status) never asks for that
    // kind.
    return std::string();
}

// A success gives an empty string. An unspecified kind returns the stored message as it was
// written, whatever its language. Any other kind is rewritten from the kept detail in the asked
// language.
std::string describe(const Status& status, bool english) {
    if (status.ok())
        return std::string();
    if (status.detail().kind == FailureKind::unspecified)
        return status.message();
    return describe(status.detail(), english);
}

// Always English, and it builds no FailureDetail, so this text cannot be rewritten in Russian
// later.
std::string errnoMessage(const std::string& what, int errorNumber) {
    return what + ": " + std::strerror(errorNumber);
}

}  // namespace pelmar
