/*
 * Runs engine sessions one at a time on a single worker thread. start leaves a session in
 * pending_; the worker moves it out under the mutex and runs it with the mutex released. Changes
 * to running_, pending_ and quit_ are announced on changed_, which wakes both the worker and
 * waitIdle. The destructor sets quit_, stops the engine and joins the thread.
 */
#include "pelmar/engine/engine_thread.h"

namespace pelmar::engine {

EngineThread::EngineThread(Engine& engine) : engine_(engine), thread_([this] { run(); }) {}

EngineThread::~EngineThread() {
    {
        std::lock_guard lock(mutex_);
        // quit_ is set before the engine is stopped, so a worker whose session returns exits
        // rather than taking another.
        quit_ = true;
    }
    engine_.stop();
    changed_.notify_all();
    thread_.join();
}

bool EngineThread::start(std::function<void(Engine&)> session) {
    std::lock_guard lock(mutex_);
    // At most one session is queued or running, and none is accepted once shutdown has begun.
    if (running_ || pending_ || quit_)
        return false;
    pending_ = std::move(session);
    changed_.notify_all();
    return true;
}

bool EngineThread::busy() const {
    std::lock_guard lock(mutex_);
    return running_ || pending_;
}

void EngineThread::waitIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !running_ && !pending_; });
}

void EngineThread::run() {
    for (;;) {
        std::function<void(Engine&)> session;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return quit_ || pending_; });
            if (quit_) {
                pending_ = nullptr;
                changed_.notify_all();
                return;
            }
            session = std::move(pending_);
            pending_ = nullptr;
            running_ = true;
        }
        session(engine_);
        {
            std::lock_guard lock(mutex_);
            running_ = false;
        }
        changed_.notify_all();
    }
}

}  // namespace pelmar::engine
