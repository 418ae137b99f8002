// One print job of the fax printer: the job's PDF (or PostScript) becomes a fax document in the
// user's printer spool, handed on to the console by the spool's rules.
#pragma once

#include <functional>
#include <string>

namespace pelmar::faxprinter {

// Exit codes CUPS gives meaning to.
inline constexpr int kBackendOk = 0;
inline constexpr int kBackendFailed = 1;  // the job is aborted (the queue's error policy)
inline constexpr int kBackendRetry = 6;   // the job stays queued and is tried again later

struct PrintJob {
    int id = 0;
    std::string user;
    int inputFd = 0;  // the document, opened before the backend became the job's user
};

// Runs a job as the current (already the job's) user. Progress and errors go to stderr as
// "INFO:" and "ERROR:" lines for CUPS; the result is the backend's exit code.
int runPrintJob(const PrintJob& job, const std::function<bool()>& cancelled);

}  // namespace pelmar::faxprinter
