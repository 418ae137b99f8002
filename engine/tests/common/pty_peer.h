// The far end of a pseudo-terminal, served by a thread of its own until the object goes away:
// the scripted fax modems of the engine's tests stand on it. Make it the owner's last member,
// so that the thread starts after, and stops before, everything it serves from.
#pragma once

#include <pty.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

namespace pelmar::engine::testing {

class PtyPeer {
  public:
    explicit PtyPeer(std::function<void()> serve) {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0 || ::pipe(stop_) != 0)
            return;
        path_ = name;
        thread_ = std::thread(std::move(serve));
    }
    ~PtyPeer() {
        if (thread_.joinable()) {
            char b = 0;
            (void)!::write(stop_[1], &b, 1);
            thread_.join();
        }
        for (int fd : {master_, slave_, stop_[0], stop_[1]})
            if (fd >= 0)
                ::close(fd);
    }
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    // The path the engine opens.
    const std::string& path() const { return path_; }
    // The far end, for the serving thread.
    int master() const { return master_; }
    // Readable once the object is going away: the serving thread then returns.
    int stopFd() const { return stop_[0]; }

  private:
    int master_ = -1, slave_ = -1, stop_[2] = {-1, -1};
    std::string path_;
    std::thread thread_;
};

}  // namespace pelmar::engine::testing
