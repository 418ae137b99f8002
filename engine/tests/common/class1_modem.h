// A Class 1 fax modem on a pseudo-terminal for the engine's tests, with a scripted far fax
// machine behind it. The modem takes AT commands, our frames (after AT+FTH=3, CONNECT after a
// non-final frame, OK after the final one) and our data (after AT+FTM, OK at DLE ETX), with DLE
// shielding taken off; the far machine decides what the modem answers to a dial, to AT+FRH=3 and
// to AT+FRM, and hears every frame and data block we sent.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "pty_peer.h"

namespace pelmar::engine::testing {

// What stands behind the modem. Called on the modem's serving thread.
class FarMachine {
  public:
    virtual ~FarMachine() = default;
    // What the modem says after a dial command (e.g. "\r\nBUSY\r\n", or CONNECT and the far
    // machine's first frames).
    virtual std::string dialled(const std::string& command) = 0;
    // The far machine's next frame for AT+FRH=3, as the modem delivers it (frame()); empty:
    // nothing comes and our read times out.
    virtual std::string nextFrame() = 0;
    // What follows CONNECT after AT+FRM=<rate> (shield(data) + DLE ETX + a result, or data cut
    // off); called again with `written` once it is out.
    virtual std::string receivedData(int rate) = 0;
    virtual void dataWritten() {}
    // A frame we sent (unshielded, without DLE ETX), and a block of our data (training check
    // or page).
    virtual void frameSent(const std::string& frame) = 0;
    virtual void dataSent(int rate, const std::string& data) = 0;
};

class Class1Modem {
  public:
    explicit Class1Modem(FarMachine& far) : far_(far) {}

    // The path the engine opens.
    const std::string& path() const { return pty_.path(); }

    // Data with every DLE doubled, as a modem sends it and expects it.
    static std::string shield(const std::string& data) {
        std::string out;
        out.reserve(data.size() + data.size() / 16);
        for (char c : data) {
            out += c;
            if (c == kDle)
                out += c;
        }
        return out;
    }
    // A frame as the modem delivers it: shielded, two checksum octets, DLE ETX.
    static std::string frame(uint8_t control, uint8_t fcf, const std::string& fif = {}) {
        std::string raw{static_cast<char>(0xFF), static_cast<char>(control),
                        static_cast<char>(fcf)};
        raw += fif + "\x12\x34";
        return shield(raw) + "\x10\x03";
    }

  private:
    static constexpr char kDle = 0x10, kEtx = 0x03;
    enum class Mode { command, frames, data };

    void write(const std::string& text) {
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::write(pty_.master(), text.data() + done, text.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return;
            // The engine reads slowly (a large page): wait for room, or for the end.
            pollfd fds[2] = {{pty_.master(), POLLOUT, 0}, {pty_.stopFd(), POLLIN, 0}};
            if (::poll(fds, 2, 100) < 0 || (fds[1].revents & POLLIN))
                return;
        }
    }

    void command(const std::string& line) {
        if (line.rfind("ATD", 0) == 0) {
            write(far_.dialled(line));
        } else if (line == "ATA" || line == "AT+FTH=3") {
            // Having answered, the modem sends flags: our first frame goes straight out.
            mode_ = Mode::frames;
            write("\r\nCONNECT\r\n");
        } else if (line == "AT+FRH=3") {
            std::string next = far_.nextFrame();
            if (!next.empty())
                write("\r\nCONNECT\r\n" + next + "\r\nOK\r\n");
        } else if (line.rfind("AT+FTM=", 0) == 0 && line != "AT+FTM=?") {
            mode_ = Mode::data;
            rate_ = std::atoi(line.c_str() + 7);
            write("\r\nCONNECT\r\n");
        } else if (line.rfind("AT+FRM=", 0) == 0 && line != "AT+FRM=?") {
            write("\r\nCONNECT\r\n" + far_.receivedData(std::atoi(line.c_str() + 7)));
            far_.dataWritten();
        } else if (line == "AT+FCLASS=?") {
            write("\r\n0,1\r\n\r\nOK\r\n");
        } else if (line == "AT+FTM=?" || line == "AT+FRM=?") {
            write("\r\n24,48,72,73,74,96,97,98,121,122,145,146\r\n\r\nOK\r\n");
        } else if (!line.empty()) {
            write("\r\nOK\r\n");
        }
    }

    // One byte of our frames or data; true at DLE ETX.
    bool unshield(char c) {
        if (dlePending_) {
            dlePending_ = false;
            if (c == kEtx)
                return true;
            if (c == kDle)
                block_ += c;
            return false;
        }
        if (c == kDle)
            dlePending_ = true;
        else
            block_ += c;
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
        if (!unshield(c))
            return;
        std::string block;
        block.swap(block_);
        if (mode_ == Mode::frames) {
            bool final = block.size() > 1 && static_cast<uint8_t>(block[1]) == 0x13;
            far_.frameSent(block);
            mode_ = final ? Mode::command : Mode::frames;
            write(final ? "\r\nOK\r\n" : "\r\nCONNECT\r\n");
        } else {
            far_.dataSent(rate_, block);
            mode_ = Mode::command;
            write("\r\nOK\r\n");
        }
    }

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
            for (ssize_t i = 0; i < got; ++i)
                take(chunk[i]);
        }
    }

    FarMachine& far_;
    Mode mode_ = Mode::command;
    std::string line_, block_;
    bool dlePending_ = false;
    int rate_ = 0;
    PtyPeer pty_{[this] { run(); }};  // last: serves from everything above
};

}  // namespace pelmar::engine::testing
