// The network as the delivery server sees it: which connections are up, whether one of them is
// the configured dial-up connection, and bringing that connection up and down. The real one
// asks NetworkManager through nmcli, each call under a time limit.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmar::delivery {

struct ActiveConnection {
    std::string name;
    std::string type;
    std::string device;
    std::string state;
};

class NetworkControl {
  public:
    virtual ~NetworkControl() = default;
    // The active connections; nothing when NetworkManager cannot be asked.
    virtual std::optional<std::vector<ActiveConnection>> activeConnections() = 0;
    // True when the system has a default route (a LAN counts as a connection up).
    virtual bool defaultRoute() = 0;
    virtual bool connect(const std::string& name) = 0;
    virtual bool disconnect(const std::string& name) = 0;
};

// Lines of `nmcli -t -f NAME,TYPE,DEVICE,STATE connection show --active`: fields split at ":",
// with "\:" and "\\" standing for a colon and a backslash inside a field.
std::vector<ActiveConnection> parseActiveConnections(std::string_view text);
// Whether /proc/net/route (as text) holds a default route that is up.
bool holdsDefaultRoute(std::string_view routeTable);

// Where the server stands when a cycle starts.
enum class LinkState {
    NoneUp = 0,        // nothing up: dial the configured connection
    OtherBusy = 1,     // another connection up, the modem in use: nothing to do
    OtherFree = 2,     // another connection up, the modem free
    OursBusy = 3,      // ours up, the modem in use: mail only
    OursFree = 4,      // ours up, the modem free
};

struct LinkView {
    LinkState state = LinkState::NoneUp;
    bool networkManagerMissing = false;
};

// The connection named `configured` (a part of its name is enough) is "ours"; a default route
// with no connection listed counts as another connection up.
LinkView linkStateOf(NetworkControl& network, std::string_view configured, bool modemFree);

// NetworkManager through nmcli, started with an argument list.
class NmcliNetworkControl final : public NetworkControl {
  public:
    explicit NmcliNetworkControl(std::string program = "nmcli",
                                 std::filesystem::path routeTable = "/proc/net/route");
    std::optional<std::vector<ActiveConnection>> activeConnections() override;
    bool defaultRoute() override;
    bool connect(const std::string& name) override;
    bool disconnect(const std::string& name) override;

    static constexpr std::chrono::seconds kListLimit{10};
    static constexpr std::chrono::seconds kDialLimit{70};  // nmcli waits 60 s itself

  private:
    std::string program_;
    std::filesystem::path routeTable_;
};

// Runs a program with an argument list and collects its standard output, killing it at the
// time limit; nothing when it could not run, ran too long or failed.
std::optional<std::string> programOutput(const std::vector<std::string>& argv,
                                         std::chrono::milliseconds limit);

}  // namespace pelmar::delivery
