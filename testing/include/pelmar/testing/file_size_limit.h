// A full disk for the test's own process: while the object lives, no file can grow beyond the
// given size (RLIMIT_FSIZE), and a write past it fails with EFBIG instead of raising SIGXFSZ.
// Unlike file modes, it holds for root too.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace pelmar::testing {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes = 64) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit small{bytes, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        lift();
        ::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // The disk has room again.
    void lift() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

  private:
    rlimit saved_{};
    sighandler_t oldHandler_ = SIG_DFL;
};

}  // namespace pelmar::testing
