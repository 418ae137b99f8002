// Outcome of an operation that can fail: success, or what went wrong. A failure carries its
// facts as data (what was attempted, the path, the system's error number), so each program can
// say it in its user's language with describe(); message() is the English wording for traces.
#pragma once

#include <string>
#include <utility>

namespace pelmar {

// What was attempted when an operation failed. `unspecified` failures carry only an English
// message; every other kind is worded from the facts in FailureDetail.
enum class FailureKind : unsigned char {
    unspecified,
    cannotOpen,          // path, errorNumber
    cannotCreateIn,      // a new file in the folder `path`, errorNumber
    cannotCreateFolder,  // path, errorNumber
    cannotUseFolder,     // path, errorNumber
    cannotProtect,       // making `path` owner-only, errorNumber
    notAFolder,          // path
    foreignFolder,       // path belongs to another user
    cannotRead,          // path (may be empty), errorNumber
    cannotWrite,         // path (may be empty), errorNumber
    cannotReplace,       // renaming the new content over `path`, errorNumber
    cannotLock,          // path, errorNumber
    notSerialDevice,     // path
    portInUse,           // path, number = the holder's process id
    portAlreadyOpen,     // path
    noLockFolder,        // path of the device
    portSetup,           // configuring the opened device `path`, errorNumber
};

struct FailureDetail {
    FailureKind kind = FailureKind::unspecified;
    std::string path;
    int errorNumber = 0;
    long long number = 0;
    // A file write failed before its rename: the file at `path` still holds its old content.
    bool leftUnchanged = false;
};

class Status {
public:
    static Status success() { return Status(); }
    static Status failure(std::string message) { return Status(std::move(message)); }
    static Status failure(FailureDetail detail);

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    // The English wording (traces, logs, and callers that have no language).
    const std::string& message() const { return message_; }
    const FailureDetail& detail() const { return detail_; }

private:
    Status() = default;
    explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}

    bool failed_ = false;
    std::string message_;
    FailureDetail detail_;
};

// The failure said in English or Russian; an unspecified failure gives its message as it is.
std::string describe(const Status& status, bool english);
std::string describe(const FailureDetail& detail, bool english);

// The system's reason for an error number, in Russian for the errors users meet (missing, no
// access, busy, full disk, ...) and in the system's own words otherwise.
std::string systemReason(int errorNumber, bool english);

// "what: reason" with the reason taken from errno, in English (traces and internal errors).
std::string errnoMessage(const std::string& what, int errorNumber);

}  // namespace pelmar
