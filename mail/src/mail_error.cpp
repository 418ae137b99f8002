/*
 * Turns a MailError into a one-line message, Russian or English by the flag, and strips control
 * bytes from server text. Most failures add the detail in parentheses when there is one;
 * certificate, server-refused and local errors always put the detail after a colon, and Done,
 * plain refusal and cancellation show none.
 */
#include "pelmar/mail/mail_error.h"

namespace pelmar::mail {

namespace {

// Empty detail gives the text alone: "Login refused"; with "bad password" it becomes "Login
// refused (bad password)".
std::string withDetail(std::string text, const std::string& detail) {
    if (detail.empty())
        return text;
    return text + " (" + detail + ")";
}

}  // namespace

std::string mailErrorText(const MailError& error, bool russian) {
    switch (error.failure) {
        case MailFailure::None:
            return russian ? "Выполнено" : "Done";
        case MailFailure::UnresolvedName:
            return withDetail(russian ? "Не определено имя сервера" : "Unresolved server name",
                              error.detail);
        case MailFailure::ConnectionError:
            return withDetail(russian ? "Ошибка соединения" : "Connection error", error.detail);
        case MailFailure::CertificateRefused:
            return (russian ? "Сертификат не признан: " : "Certificate not trusted: ") +
                   error.detail;
        case MailFailure::LoginRefused:
            return withDetail(russian ? "Вход отклонён" : "Login refused", error.detail);
        case MailFailure::ServerSilent:
            return withDetail(russian ? "Сервер перестал отвечать" : "Server stopped answering",
                              error.detail);
        case MailFailure::PlainRefused:
            return russian ? "Без шифрования — только с этим компьютером"
                           : "Unencrypted: this computer only";
        case MailFailure::ServerRefused:
            return (russian ? "Сервер отказал: " : "Server refused: ") + error.detail;
        case MailFailure::Cancelled:
            return russian ? "Отменено" : "Cancelled";
        case MailFailure::LocalError:
            return (russian ? "Ошибка записи: " : "Local error: ") + error.detail;
    }
    // Reached only for a value outside the listed enumerators, giving an empty string.
    return {};
}

// Bytes below 0x20 and DEL are dropped and do not count toward limit; copying stops once limit
// bytes are kept, so a limit of 0 gives an empty string.
std::string cleanServerText(std::string_view text, std::size_t limit) {
    std::string clean;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            continue;
        if (clean.size() >= limit)
            break;
        clean += c;
    }
    return clean;
}

}  // namespace pelmar::mail
