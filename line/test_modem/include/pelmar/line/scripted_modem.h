// A modem for tests: the far end of a pseudo-terminal that answers AT commands from a table.
// Replies can be delayed, split over several writes, flooded without a result word, or left
// out; unsolicited bytes (RING, caller identification, DLE events, XON/XOFF) can be sent at any
// time. The engine opens devicePath() as it would open a real serial modem.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pelmar::testing {

struct ReplyStep {
    std::chrono::milliseconds delay{0};  // before this step
    std::string bytes;
    size_t floodBytes = 0;  // then this many filler bytes that hold no result word
};
using ModemReply = std::vector<ReplyStep>;

ModemReply reply(std::string bytes);
ModemReply replyAfter(std::chrono::milliseconds delay, std::string bytes);
// Each part written separately, `gap` apart, so the reader sees them in separate reads.
ModemReply splitReply(std::vector<std::string> parts, std::chrono::milliseconds gap);
ModemReply floodReply(size_t bytes, std::string then = "");
ModemReply silence();
// "\r\n" + each line + "\r\n", then "\r\nOK\r\n": the verbose form of an information reply.
std::string infoReply(const std::vector<std::string>& lines, std::string_view result = "OK");

class ScriptedModem {
  public:
    ScriptedModem();
    ~ScriptedModem();
    ScriptedModem(const ScriptedModem&) = delete;
    ScriptedModem& operator=(const ScriptedModem&) = delete;

    const std::filesystem::path& devicePath() const { return devicePath_; }

    // The reply to one command line (compared without case, without the CR). Replaces any
    // earlier rule for it.
    void on(const std::string& command, ModemReply reply);
    // Replies given in turn to each arrival of the command; the last one repeats.
    void onEach(const std::string& command, std::vector<ModemReply> replies);
    // The reply to commands without a rule; "\r\nOK\r\n" unless set.
    void otherwise(ModemReply reply);
    // Writes bytes now, as the modem would unprompted.
    void send(const std::string& bytes);

    // Every command line received so far, in order.
    std::vector<std::string> commands() const;
    // Waits up to `limit` for a command to arrive; true when it did.
    bool waitForCommand(const std::string& command, std::chrono::milliseconds limit) const;

  private:
    void run();
    void play(const ModemReply& reply);
    bool writeAll(const std::string& bytes);
    bool pause(std::chrono::milliseconds delay);

    int master_ = -1;
    int slave_ = -1;  // held open so that a closing reader never hangs the master up
    int stop_ = -1;
    std::filesystem::path devicePath_;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::map<std::string, std::vector<ModemReply>> rules_;
    std::map<std::string, size_t> ruleUses_;
    ModemReply otherwise_;
    std::vector<std::string> received_;
    std::string pendingSend_;
};

}  // namespace pelmar::testing
