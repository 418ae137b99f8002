// The engine's own thread: runs one session at a time, so the UI thread never waits on the
// modem. Stop reaches the running session from any thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "pelmar/engine/engine.h"

namespace pelmar::engine {

class EngineThread {
  public:
    explicit EngineThread(Engine& engine);
    // Stops a running session and waits for the thread to end.
    ~EngineThread();
    EngineThread(const EngineThread&) = delete;
    EngineThread& operator=(const EngineThread&) = delete;

    // Starts a session; false when one is still running.
    bool start(std::function<void(Engine&)> session);
    bool busy() const;
    // Waits until the running session (if any) has ended.
    void waitIdle();
    void stop() { engine_.stop(); }

  private:
    void run();

    Engine& engine_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void(Engine&)> pending_;
    bool running_ = false;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace pelmar::engine
