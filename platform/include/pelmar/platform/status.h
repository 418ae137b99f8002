// Outcome of an operation that can fail: success, or a message that says what went wrong.
#pragma once

#include <string>
#include <utility>

namespace pelmar {

class Status {
public:
    static Status success() { return Status(); }
    static Status failure(std::string message) { return Status(std::move(message)); }

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& message() const { return message_; }

private:
    Status() = default;
    explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}

    bool failed_ = false;
    std::string message_;
};

// "what: reason" with the reason taken from errno.
std::string errnoMessage(const std::string& what, int errorNumber);

}  // namespace pelmar
