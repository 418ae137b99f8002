// Serves the console's command channel from the Qt event loop: a socket notifier for the
// listening socket and one per connection; commands are answered on the UI thread.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <map>
#include <memory>

#include "pelmar/platform/command_channel.h"

namespace pelmar::console {

class ConsoleChannel : public QObject {
    Q_OBJECT
  public:
    ConsoleChannel(std::unique_ptr<CommandServer> server, QObject* parent = nullptr);

  private:
    void watch(int fd);
    std::unique_ptr<CommandServer> server_;
    QSocketNotifier* listener_;
    std::map<int, QSocketNotifier*> connections_;
};

}  // namespace pelmar::console
