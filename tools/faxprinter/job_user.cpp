/*
 * Looks the user up with getpwnam_r, then either checks that an unprivileged process already is
 * that user, or, as root, switches to that user's groups and id and checks the result of each
 * step.
 */
#include "job_user.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace pelmar::faxprinter {
namespace {

Status errnoFailure(const std::string& what) {
    return Status::failure(what + ": " + std::strerror(errno));
}

}  // namespace

Status becomeJobUser(const std::string& name, JobUser* user) {
    // Holds the strings of the passwd entry; if they do not fit, getpwnam_r fails and the name is
    // reported as unknown.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (name.empty() ||
        ::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return Status::failure("unknown user \"" + name + "\"");
    user->uid = found->pw_uid;
    user->home = found->pw_dir ? found->pw_dir : "";

    // Without root, both the real and the effective id must already be the named user's.
    if (::geteuid() != 0) {
        if (::getuid() != found->pw_uid || ::geteuid() != found->pw_uid)
            return Status::failure("this backend runs as another user than \"" + name + "\"");
        return Status::success();
    }
    // initgroups and setgid need root, so they must come before setuid.
    if (::initgroups(found->pw_name, found->pw_gid) != 0)
        return errnoFailure("initgroups");
    if (::setgid(found->pw_gid) != 0)
        return errnoFailure("setgid");
    if (::setuid(found->pw_uid) != 0)
        return errnoFailure("setuid");
    if (::getuid() != found->pw_uid || ::geteuid() != found->pw_uid ||
        ::getgid() != found->pw_gid || ::getegid() != found->pw_gid)
        return Status::failure("could not become \"" + name + "\"");
    // Getting root back must fail once the ids are dropped; skipped for uid 0, where setuid(0)
    // succeeds anyway.
    if (found->pw_uid != 0 && ::setuid(0) == 0)
        return Status::failure("root could be regained after becoming \"" + name + "\"");
    return Status::success();
}

}  // namespace pelmar::faxprinter
