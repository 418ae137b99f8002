/*
 * Makes this process the one serving a command channel, or hands its work to the instance already
 * serving it. Each round tries to listen on the socket. When the socket is busy, a given command
 * is sent to the holder, or without one the channel is checked for a listener, and the round
 * repeats every 20 ms until the wait runs out. The outcome is Serving, Forwarded or Failed, with
 * the reply or error filled in.
 */
#include "pelmar/platform/single_instance.h"

#include <thread>

#include "pelmar/platform/command_client.h"

namespace pelmar {

InstanceStart startSingleInstance(const std::filesystem::path& socketPath,
                                  const std::optional<std::string>& command, CommandHandler handler,
                                  std::chrono::milliseconds wait) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + wait;
    InstanceStart start;
    std::string lastError;
    for (;;) {
        CommandServer::ListenFailure failure;
        start.server = CommandServer::listen(socketPath, handler, &start.error, &failure);
        if (start.server) {
            start.outcome = InstanceStart::Outcome::Serving;
            return start;
        }
        // Only a busy channel is worth retrying; any other listen failure ends at once with
        // listen's error.
        if (failure != CommandServer::ListenFailure::Busy) {
            start.outcome = InstanceStart::Outcome::Failed;
            return start;
        }
        // Another instance holds the channel; it may still be starting, so it may not listen
        // yet. Try it until the deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (command) {
            if (left.count() > 0) {
                // The remaining time bounds the send, so the whole call stays within the wait.
                std::optional<std::string> reply =
                    sendCommand(socketPath, *command, left, &lastError);
                if (reply) {
                    start.outcome = InstanceStart::Outcome::Forwarded;
                    start.reply = std::move(*reply);
                    // The failed listen left its message in start.error, so it is cleared here.
                    start.error.clear();
                    return start;
                }
            }
        } else if (isChannelServed(socketPath)) {
            start.outcome = InstanceStart::Outcome::Forwarded;
            start.error.clear();
            return start;
        } else {
            lastError = "The running instance does not answer yet";
        }
        if (Clock::now() >= deadline) {
            start.outcome = InstanceStart::Outcome::Failed;
            start.error = "Another instance runs but does not answer: " + lastError;
            return start;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace pelmar
