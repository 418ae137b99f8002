// What the pmfax mail commands share: the mail accounts from the installation's [EMAIL]
// settings, the worker context, the trace printed safely, and the exit status of a mail error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pelmar/mail/mail_workers.h"

namespace pelmar {
class Settings;
}

namespace pmfax {

// Exit statuses of "pmfax mail": 0 done, 1 failed (settings, files, a fax not stored), 2 usage,
// 3 no connection or no answer, 4 not trusted (certificate, unencrypted transport), 5 login
// refused, 6 refused by the server.
int mailExitStatus(const pelmar::mail::MailError& error);
// The error in the installation's language, server text made terminal-safe.
std::string mailErrorMessage(const pelmar::mail::MailError& error);

// The POP3 or SMTP account of the settings; nothing (and a complaint printed) when its server
// is not set.
std::optional<pelmar::mail::MailAccount> pop3AccountOf(const pelmar::Settings& settings);
std::optional<pelmar::mail::MailAccount> smtpAccountOf(const pelmar::Settings& settings);

// A context for the workers; with `trace`, each command and reply goes to standard error.
pelmar::mail::WorkerContext mailContextOf(const pelmar::Settings& settings, bool trace);

// Takes "--trace" out of the arguments; true when it was there.
bool takeTraceOption(std::vector<std::string>& args);

}  // namespace pmfax
