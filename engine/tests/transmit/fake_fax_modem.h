// A Class 1 fax modem with a scripted remote fax machine behind it, on a pseudo-terminal: it
// takes frames and page data up to DLE ETX, answers AT+FRH=3 with the remote's next frame by
// what was sent last (DIS after dialling, the training result after a training check, the page
// result after a post-page message), and records what the engine sent.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../pty_peer.h"

namespace pelmar::engine::testing {

class FakeFaxModem {
  public:
    struct DataBlock {
        int rate = 0;
        size_t bytes = 0;  // unshielded, without DLE ETX
        std::string data;
    };

    // dis: the remote's DIS information field (octets after FCF).
    FakeFaxModem(std::string disField, std::deque<uint8_t> trainingReplies,
                 std::deque<uint8_t> pageReplies)
        : dis_(std::move(disField)),
          trainingReplies_(std::move(trainingReplies)),
          pageReplies_(std::move(pageReplies)) {
    }

    const std::string& path() const { return pty_.path(); }
    // The next dials find the line busy.
    void setBusyDials(int count) { busyDials_ = count; }
    // With an empty DIS field: the remote sends nothing after its CSI.
    void setSilentRemote() { silentRemote_ = true; }
    std::vector<uint8_t> sentFcfs() const {
        std::lock_guard lock(mutex_);
        return fcfs_;
    }
    std::vector<std::string> sentFrames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    std::vector<DataBlock> dataBlocks() const {
        std::lock_guard lock(mutex_);
        return data_;
    }

  private:
    enum class Mode { command, frames, data };
    enum class Last { nothing, dialled, training, postPage, other };

    static std::string frame(uint8_t control, uint8_t fcf, const std::string& fif = {}) {
        std::string raw{static_cast<char>(0xFF), static_cast<char>(control),
                        static_cast<char>(fcf)};
        raw += fif;
        raw += "\x12\x34";  // checksum octets as a modem passes them on
        std::string shielded;
        for (char c : raw) {
            shielded += c;
            if (c == 0x10)
                shielded += c;
        }
        return shielded + "\x10\x03";
    }

    void write(const std::string& text) {
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::write(pty_.master(), text.data() + done, text.size() - done);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }

    std::string remoteFrame() {
        std::lock_guard lock(mutex_);
        uint8_t fcf = 0;
        if (last_ == Last::dialled) {
            // An empty DIS field: the remote hangs up (DCN) or, with silentRemote, says nothing.
            if (dis_.empty() && silentRemote_)
                return {};
            last_ = Last::other;
            return dis_.empty() ? frame(0x13, 0xFA) : frame(0x13, 0x80, dis_);
        }
        if (last_ == Last::training && !trainingReplies_.empty()) {
            fcf = trainingReplies_.front();
            trainingReplies_.pop_front();
        } else if (last_ == Last::postPage && !pageReplies_.empty()) {
            fcf = pageReplies_.front();
            pageReplies_.pop_front();
        } else {
            return {};
        }
        last_ = Last::other;
        return frame(0x13, fcf);
    }

    void command(const std::string& line) {
        if (line.rfind("ATD", 0) == 0 && busyDials_ > 0) {
            --busyDials_;
            write("\r\nBUSY\r\n");
        } else if (line.rfind("ATD", 0) == 0) {
            last_ = Last::dialled;
            write("\r\nCONNECT\r\n" + frame(0x03, 0x40, std::string(20, ' ')) + "\r\nOK\r\n");
        } else if (line == "AT+FRH=3") {
            std::string next = remoteFrame();
            if (!next.empty())
                write("\r\nCONNECT\r\n" + next + "\r\nOK\r\n");
        } else if (line == "AT+FTH=3") {
            mode_ = Mode::frames;
            write("\r\nCONNECT\r\n");
        } else if (line.rfind("AT+FTM=", 0) == 0 && line != "AT+FTM=?") {
            mode_ = Mode::data;
            rate_ = std::atoi(line.c_str() + 7);
            write("\r\nCONNECT\r\n");
        } else if (line == "AT+FCLASS=?") {
            write("\r\n0,1\r\n\r\nOK\r\n");
        } else if (line == "AT+FTM=?") {
            write("\r\n24,48,72,96,121,145,146\r\n\r\nOK\r\n");
        } else if (!line.empty()) {
            write("\r\nOK\r\n");
        }
    }

    // One byte of frames or data after DLE shielding is taken off; true at DLE ETX.
    bool unshield(char c, std::string& into) {
        if (dlePending_) {
            dlePending_ = false;
            if (c == 0x03)
                return true;
            if (c == 0x10)
                into += c;
            return false;
        }
        if (c == 0x10)
            dlePending_ = true;
        else
            into += c;
        return false;
    }

    void take(char c) {
        if (mode_ == Mode::command) {
            if (c == '\r') {
                command(line_);
                line_.clear();
            } else if (c != '\n' && line_.size() < 256) {
                line_ += c;
            }
            return;
        }
        if (!unshield(c, block_))
            return;
        std::lock_guard lock(mutex_);
        if (mode_ == Mode::frames) {
            bool final = block_.size() > 1 && static_cast<uint8_t>(block_[1]) == 0x13;
            uint8_t fcf = block_.size() > 2 ? static_cast<uint8_t>(block_[2]) : 0;
            fcfs_.push_back(fcf);
            frames_.push_back(block_);
            if (fcf == 0x4F || fcf == 0x2F)
                last_ = Last::postPage;
            mode_ = final ? Mode::command : Mode::frames;
            pendingReply_ = final ? "\r\nOK\r\n" : "\r\nCONNECT\r\n";
        } else {
            data_.push_back({rate_, block_.size(), block_});
            // The first data after a DCS is the training check; page data follows a CFR.
            last_ = lastWasDcs() ? Last::training : Last::other;
            mode_ = Mode::command;
            pendingReply_ = "\r\nOK\r\n";
        }
        block_.clear();
    }

    bool lastWasDcs() const { return !fcfs_.empty() && (fcfs_.back() & 0xFE) == 0x82; }

    void run() {
        ::fcntl(pty_.master(), F_SETFL, ::fcntl(pty_.master(), F_GETFL) | O_NONBLOCK);
        for (;;) {
            pollfd fds[2] = {{pty_.master(), POLLIN, 0}, {pty_.stopFd(), POLLIN, 0}};
            if (::poll(fds, 2, 100) < 0 || (fds[1].revents & POLLIN))
                return;
            if (!(fds[0].revents & POLLIN))
                continue;
            char chunk[4096];
            ssize_t got = ::read(pty_.master(), chunk, sizeof chunk);
            for (ssize_t i = 0; i < got; ++i) {
                take(chunk[i]);
                if (!pendingReply_.empty()) {
                    std::string reply;
                    reply.swap(pendingReply_);
                    write(reply);
                }
            }
        }
    }

    std::string dis_;
    std::deque<uint8_t> trainingReplies_;
    std::deque<uint8_t> pageReplies_;
    mutable std::mutex mutex_;
    Mode mode_ = Mode::command;
    Last last_ = Last::nothing;
    std::string line_, block_, pendingReply_;
    bool dlePending_ = false;
    int rate_ = 0;
    std::atomic<int> busyDials_{0};
    std::atomic<bool> silentRemote_{false};
    std::vector<uint8_t> fcfs_;
    std::vector<std::string> frames_;
    std::vector<DataBlock> data_;
    PtyPeer pty_{[this] { run(); }};  // last: serves from everything above
};

}  // namespace pelmar::engine::testing
