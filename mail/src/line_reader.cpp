#include "pelmar/mail/line_reader.h"

namespace pelmar::mail {

std::optional<std::string> LineReader::takeLine() {
    std::size_t end = buffer_.find('\n', start_);
    if (end == std::string::npos || end - start_ > maxLine_ + 1)
        return std::nullopt;
    std::size_t stop = end;
    if (stop > start_ && buffer_[stop - 1] == '\r')
        --stop;
    std::string line = buffer_.substr(start_, stop - start_);
    start_ = end + 1;
    // Drop what was taken once it is a good part of the buffer, so the buffer stays bounded.
    if (start_ > 4096 && start_ * 2 > buffer_.size()) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    return line;
}

bool LineReader::overflowed() const {
    std::size_t end = buffer_.find('\n', start_);
    std::size_t length = (end == std::string::npos ? buffer_.size() : end) - start_;
    return length > maxLine_ + 1;
}

std::string LineReader::takeRest() {
    std::string rest = buffer_.substr(start_);
    buffer_.clear();
    start_ = 0;
    return rest;
}

}  // namespace pelmar::mail
