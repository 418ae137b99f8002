// The fax printer's CUPS backend ("pelmar:/"): any program prints to the "Pelmar" queue, CUPS
// hands this backend the job as PDF, and it becomes a fax document that the console picks up.
//   pelmar                                  the device line for CUPS's printer discovery
//   pelmar job user title copies options [file]
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "job_user.h"
#include "printout_job.h"

namespace {

std::atomic<bool> cancelRequested{false};

// CUPS cancels a job with SIGTERM: the converter is stopped and nothing is stored.
void onTerminate(int) {
    cancelRequested = true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pelmar::faxprinter;
    if (argc == 1) {
        std::puts("direct pelmar:/ \"Pelmar fax\" \"Pelmar fax\"");
        return kBackendOk;
    }
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
        return kBackendFailed;
    }
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    PrintJob job;
    job.id = std::atoi(argv[1]);
    job.user = argv[2];
    // The spooled file may be readable by root only: opened before the user is changed.
    if (argc == 7) {
        job.inputFd = ::open(argv[6], O_RDONLY | O_CLOEXEC);
        if (job.inputFd < 0) {
            std::fprintf(stderr, "ERROR: %s: %s\n", argv[6], std::strerror(errno));
            return kBackendFailed;
        }
    }
    JobUser user;
    pelmar::Status became = becomeJobUser(job.user, &user);
    if (!became) {
        std::fprintf(stderr, "ERROR: %s\n", became.message().c_str());
        return kBackendFailed;
    }
    // The job's user's own folders, as every program of the suite finds them; a test daemon
    // may name the installation folder with PELMAR_HOME.
    ::setenv("HOME", user.home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CACHE_HOME");
    return runPrintJob(job, [] { return cancelRequested.load(); });
}
