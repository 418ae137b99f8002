// Serves a command channel from the Qt event loop: a socket notifier for the listening socket
// and one for each connection.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <map>
#include <memory>

#include "pelmar/platform/command_channel.h"

namespace pelmar::phonebook::ui {

class ChannelNotifier : public QObject {
    Q_OBJECT
  public:
    ChannelNotifier(std::unique_ptr<CommandServer> server, QObject* parent = nullptr);

  private:
    void watch(int fd);
    std::unique_ptr<CommandServer> server_;
    QSocketNotifier* listener_;
    std::map<int, QSocketNotifier*> connections_;
};

}  // namespace pelmar::phonebook::ui
