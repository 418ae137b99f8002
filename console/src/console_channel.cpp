/*
 * Runs a CommandServer from the Qt event loop. The listening notifier accepts every pending
 * connection and gives each new descriptor its own read notifier, which passes readable data to
 * the server until the server reports that connection closed.
 */
#include "console_channel.h"

namespace pelmar::console {

ConsoleChannel::ConsoleChannel(std::unique_ptr<CommandServer> server, QObject* parent)
    : QObject(parent), server_(std::move(server)) {
    listener_ = new QSocketNotifier(server_->listenerFd(), QSocketNotifier::Read, this);
    connect(listener_, &QSocketNotifier::activated, this, [this] {
        for (int fd : server_->acceptConnections())
            watch(fd);
    });
}

void ConsoleChannel::watch(int fd) {
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    // Keyed by descriptor; a reused descriptor replaces its old entry.
    connections_[fd] = notifier;
    connect(notifier, &QSocketNotifier::activated, this, [this, fd, notifier] {
        if (server_->handleConnectionReadable(fd))
            return;
        // Closed (ended, or a bad line): stop watching before the descriptor is reused.
        notifier->setEnabled(false);
        notifier->deleteLater();
        connections_.erase(fd);
    });
}

}  // namespace pelmar::console
