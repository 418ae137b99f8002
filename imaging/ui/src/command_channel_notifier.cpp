/*
 * Drives a CommandServer from Qt's event loop. A read notifier on the listening socket accepts new
 * connections, each connection gets its own read notifier, and each readable event goes to the
 * server until the server returns false for that connection.
 */
#include "pelmar/imaging/ui/command_channel_notifier.h"

namespace pelmar::imaging::ui {

CommandChannelNotifier::CommandChannelNotifier(std::unique_ptr<CommandServer> server,
                                               QObject* parent)
    : QObject(parent), server_(std::move(server)) {
    listener_ = new QSocketNotifier(server_->listenerFd(), QSocketNotifier::Read, this);
    connect(listener_, &QSocketNotifier::activated, this, [this] {
        for (int fd : server_->acceptConnections())
            watch(fd);
    });
}

void CommandChannelNotifier::watch(int fd) {
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connections_[fd] = notifier;
    connect(notifier, &QSocketNotifier::activated, this, [this, fd, notifier] {
        // Stop watching before the server may close the descriptor, which the next accepted
        // connection can reuse at once.
        notifier->setEnabled(false);
        // A false result ends the connection: its map entry is dropped and the notifier is deleted
        // later, because this code runs inside that notifier's own signal.
        if (server_->handleConnectionReadable(fd)) {
            notifier->setEnabled(true);
            return;
        }
        connections_.erase(fd);
        notifier->deleteLater();
    });
}

}  // namespace pelmar::imaging::ui
