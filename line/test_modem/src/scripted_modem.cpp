/*
 * Simulates a modem on a pseudo-terminal for tests. The constructor opens a raw pty pair and
 * starts a thread that reads the master end. That thread collects each carriage-return-terminated
 * line as a command and plays back the reply scripted for it. A reply is a list of steps, each
 * with a delay, literal bytes and a count of filler bytes, and the free helper functions build
 * these lists. The rules, the fallback reply, the log of received lines and the bytes queued by
 * send() are shared between the test thread and the modem thread under one mutex. An eventfd ends
 * any wait of the modem thread, so the destructor can stop and join it before closing the
 * descriptors.
 */
#include "pelmar/line/scripted_modem.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace pelmar::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Works byte by byte; the cast to unsigned char keeps bytes above 127 from reaching toupper as
// negative values. Rule keys and incoming lines both pass through here, so matching ignores case:
// a line "ati" finds a rule set for "ATI".
std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

ModemReply reply(std::string bytes) {
    return {{std::chrono::milliseconds(0), std::move(bytes), 0}};
}

ModemReply replyAfter(std::chrono::milliseconds delay, std::string bytes) {
    return {{delay, std::move(bytes), 0}};
}

// Only the first part goes out at once; each later part waits `gap` after the previous one. For
// example, {"\r\nO", "K\r\n"} with a 100 ms gap writes "\r\nO" and then, 100 ms later, "K\r\n". An
// empty vector gives an empty reply, which gets no answer at all.
ModemReply splitReply(std::vector<std::string> parts, std::chrono::milliseconds gap) {
    ModemReply steps;
    for (size_t i = 0; i < parts.size(); ++i)
        steps.push_back({i == 0 ? std::chrono::milliseconds(0) : gap, std::move(parts[i]), 0});
    return steps;
}

// The first step has no literal bytes and `bytes` filler bytes, so play writes all the filler
// before the second step writes `then`.
ModemReply floodReply(size_t bytes, std::string then) {
    return {{std::chrono::milliseconds(0), "", bytes},
            {std::chrono::milliseconds(0), std::move(then), 0}};
}

// run() skips play for an empty reply, so the command is logged but never answered.
ModemReply silence() {
    return {};
}

// Frames each information line and the result as "\r\n...\r\n". For example, lines {"A"} with
// result "OK" give "\r\nA\r\n\r\nOK\r\n".
std::string infoReply(const std::vector<std::string>& lines, std::string_view result) {
    std::string text;
    for (const std::string& line : lines)
        text += "\r\n" + line + "\r\n";
    return text + "\r\n" + std::string(result) + "\r\n";
}

// Until otherwise() replaces it, every command without a rule is answered with OK.
ScriptedModem::ScriptedModem() : otherwise_(reply("\r\nOK\r\n")) {
    char name[128] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    // Raw mode on the slave end turns off echo and line editing. Bytes then pass unchanged between
    // the code under test and this thread.
    termios raw{};
    ::tcgetattr(slave_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // Any nonzero count makes the eventfd readable, and every poll in this class watches it as the
    // stop signal.
    stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    devicePath_ = name;
    // The thread is started last, so every member it touches is already set.
    thread_ = std::thread([this] { run(); });
}

ScriptedModem::~ScriptedModem() {
    uint64_t one = 1;
    // Writing 1 makes the eventfd readable, which ends the poll loop in run and any pause or
    // writeAll in progress. The join must come before the descriptors the thread still uses are
    // closed.
    [[maybe_unused]] ssize_t written = ::write(stop_, &one, sizeof one);
    thread_.join();
    ::close(stop_);
    ::close(slave_);
    ::close(master_);
}

void ScriptedModem::on(const std::string& command, ModemReply reply) {
    std::lock_guard lock(mutex_);
    // Replaces any earlier rule for the command, and the use count is dropped so the new reply
    // starts from its first entry.
    rules_[upper(command)] = {std::move(reply)};
    ruleUses_.erase(upper(command));
}

void ScriptedModem::onEach(const std::string& command, std::vector<ModemReply> replies) {
    std::lock_guard lock(mutex_);
    // Successive matches take successive replies; once the list is used up, run keeps repeating
    // the last one.
    rules_[upper(command)] = std::move(replies);
    ruleUses_.erase(upper(command));
}

void ScriptedModem::otherwise(ModemReply reply) {
    std::lock_guard lock(mutex_);
    otherwise_ = std::move(reply);
}

void ScriptedModem::send(const std::string& bytes) {
    {
        std::lock_guard lock(mutex_);
        // Bytes are only queued here; run writes them on its next turn, after a poll that waits at
        // most 10 ms.
        pendingSend_ += bytes;
    }
    // The modem thread polls in short steps and picks this up within 10 ms.
}

std::vector<std::string> ScriptedModem::commands() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can read it while the thread keeps appending.
    return received_;
}

bool ScriptedModem::waitForCommand(const std::string& command,
                                   std::chrono::milliseconds limit) const {
    // The log is checked before the deadline test, so a zero limit still checks once; otherwise it
    // is rechecked every 5 ms.
    auto end = Clock::now() + limit;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            for (const std::string& seen : received_)
                if (upper(seen) == upper(command))
                    return true;
        }
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool ScriptedModem::pause(std::chrono::milliseconds delay) {
    // A delay of zero or less returns true at once, without looking at the stop signal.
    if (delay.count() <= 0)
        return true;
    pollfd entry{stop_, POLLIN, 0};
    // poll returns 0 only when the delay runs out. A raised stop signal (1) or a poll error (-1)
    // gives false, and the caller abandons its reply.
    return ::poll(&entry, 1, static_cast<int>(delay.count())) == 0;
}

// Writes until the non-blocking master has taken every byte. Returns false on a write error other
// than EAGAIN or EINTR, or when stop is signalled.
bool ScriptedModem::writeAll(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (put > 0) {
            done += static_cast<size_t>(put);
            continue;
        }
        if (put < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // After an EAGAIN, EINTR or zero-byte write, waits up to 50 ms for room or for stop, then
        // tries again.
        pollfd entries[2] = {{master_, POLLOUT, 0}, {stop_, POLLIN, 0}};
        ::poll(entries, 2, 50);
        if (entries[1].revents & POLLIN)
            return false;
    }
    return true;
}

void ScriptedModem::play(const ModemReply& reply) {
    // Steps run in order; a stop during a delay or a failed write drops the rest of the reply.
    for (const ReplyStep& step : reply) {
        if (!pause(step.delay))
            return;
        if (!step.bytes.empty() && !writeAll(step.bytes))
            return;
        // Filler: printable text in lines, none of them a result word.
        const std::string filler = "\r\nxyzzy 0123456789 filler line without a result word.";
        // Filler goes out as slices of the 53-character string, the last slice cut short. For
        // example, 120 bytes are sent as 53, 53 and 14.
        for (size_t left = step.floodBytes; left > 0;) {
            std::string piece = filler.substr(0, std::min(left, filler.size()));
            if (!writeAll(piece))
                return;
            left -= piece.size();
        }
    }
}

void ScriptedModem::run() {
    std::string line;
    for (;;) {
        // Each turn waits up to 10 ms for input or stop, flushes bytes queued by send(), then
        // reads whatever input arrived.
        pollfd entries[2] = {{master_, POLLIN, 0}, {stop_, POLLIN, 0}};
        ::poll(entries, 2, 10);
        if (entries[1].revents & POLLIN)
            return;
        std::string toSend;
        {
            std::lock_guard lock(mutex_);
            // Swapping under the lock takes the queued bytes and leaves the queue empty. The write
            // then happens outside the lock, so send() is never held up by it.
            toSend.swap(pendingSend_);
        }
        if (!toSend.empty() && !writeAll(toSend))
            return;
        // A poll timeout also gets this far, so queued sends go out even when no input arrives.
        if (!(entries[0].revents & POLLIN))
            continue;
        char chunk[256];
        // A failed read gives a negative count, and the loop below then does nothing.
        ssize_t got = ::read(master_, chunk, sizeof chunk);
        for (ssize_t i = 0; i < got; ++i) {
            // Only '\r' ends a command. '\n' is dropped, and other bytes are appended up to 4096
            // per line; any bytes past that are discarded.
            if (chunk[i] != '\r') {
                if (chunk[i] != '\n' && line.size() < 4096)
                    line += chunk[i];
                continue;
            }
            ModemReply answer;
            {
                std::lock_guard lock(mutex_);
                // Every line is logged, including an empty one from a bare "\r".
                received_.push_back(line);
                auto rule = rules_.find(upper(line));
                if (rule != rules_.end() && !rule->second.empty()) {
                    size_t& uses = ruleUses_[rule->first];
                    // The index stops at the last reply: with replies {A, B}, matches one, two and
                    // three answer A, B and B. A rule with an empty list falls through to
                    // otherwise_.
                    answer = rule->second[std::min(uses, rule->second.size() - 1)];
                    ++uses;
                } else {
                    answer = otherwise_;
                }
            }
            line.clear();
            // The reply plays on this thread with no lock held, so tests can change rules
            // meanwhile. The rest of the chunk waits until the reply has been played.
            if (!answer.empty())
                play(answer);
        }
    }
}

}  // namespace pelmar::testing
