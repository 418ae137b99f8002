/*
 * Connects a CommandServer to the Qt event loop through socket notifiers. The listener's notifier
 * accepts every pending connection and starts watching each one. A connection's notifier hands
 * each readable event to the server and drops the connection once the server reports it finished.
 * connections_ maps each watched descriptor to its notifier.
 */
#include "channel_notifier.h"

namespace pelmar::phonebook::ui {

ChannelNotifier::ChannelNotifier(std::unique_ptr<CommandServer> server, QObject* parent)
    : QObject(parent), server_(std::move(server)) {
    listener_ = new QSocketNotifier(server_->listenerFd(), QSocketNotifier::Read, this);
    connect(listener_, &QSocketNotifier::activated, this, [this] {
        // Connections accepted here are watched at once, so data sent right after connecting is
        // not missed.
        for (int fd : server_->acceptConnections())
            watch(fd);
    });
}

void ChannelNotifier::watch(int fd) {
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connections_[fd] = notifier;
    connect(notifier, &QSocketNotifier::activated, this, [this, fd, notifier] {
        // Stop watching before the server closes the descriptor, which may be reused.
        notifier->setEnabled(false);
        // A true result keeps the connection: the notifier is re-enabled for the next read.
        if (server_->handleConnectionReadable(fd)) {
            notifier->setEnabled(true);
            return;
        }
        connections_.erase(fd);
        // The notifier is emitting the signal being handled, so it is deleted later from the event
        // loop rather than at once.
        notifier->deleteLater();
    });
}

}  // namespace pelmar::phonebook::ui
