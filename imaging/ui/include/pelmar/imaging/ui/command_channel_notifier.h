// Serves a program's command channel from the Qt event loop: a socket notifier for the
// listening socket and one for each connection, so commands are answered on the UI thread
// between events and never by a nested wait.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <map>
#include <memory>

#include "pelmar/platform/command_channel.h"

namespace pelmar::imaging::ui {

class CommandChannelNotifier : public QObject {
    Q_OBJECT
  public:
    CommandChannelNotifier(std::unique_ptr<CommandServer> server, QObject* parent = nullptr);

  private:
    void watch(int fd);
    std::unique_ptr<CommandServer> server_;
    QSocketNotifier* listener_;
    std::map<int, QSocketNotifier*> connections_;
};

}  // namespace pelmar::imaging::ui
