// Who a print job runs as: the backend, started as root by CUPS, becomes the job's user before
// it touches any file; started as a user, it serves only that user's own jobs.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "pelmar/platform/status.h"

namespace pelmar::faxprinter {

struct JobUser {
    uid_t uid = 0;
    std::filesystem::path home;
};

// Becomes `name` (supplementary groups, group, then user, each checked; a way back to root is
// refused too) when running as root; otherwise checks that `name` is the current user.
Status becomeJobUser(const std::string& name, JobUser* user);

}  // namespace pelmar::faxprinter
