// The network as the server sees it: nmcli's terse output, the default route and the five states.
#include <gtest/gtest.h>

#include "pelmar/delivery/network_control.h"

namespace pelmar::delivery {
namespace {

// Recorded from `nmcli -t -f NAME,TYPE,DEVICE,STATE connection show --active`.
constexpr std::string_view kRecorded =
    "Wired connection 1:802-3-ethernet:enp3s0:activated\n"
    "Office\\: dial-up:gsm:ttyUSB0:activated\n"
    "lo:loopback:lo:activated\n";

// nmcli's terse form separates fields with colons and writes a colon inside a value as
// backslash-colon. The second recorded line checks that such a colon stays in the name, unescaped,
// while every line still yields exactly one connection.
TEST(NetworkControl, TerseOutputSplitsAtUnescapedColons) {
    std::vector<ActiveConnection> list = parseActiveConnections(kRecorded);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].name, "Office: dial-up");
    EXPECT_EQ(list[1].type, "gsm");
    EXPECT_EQ(list[1].device, "ttyUSB0");
    EXPECT_EQ(list[0].state, "activated");
}

TEST(NetworkControl, DefaultRouteCountsOnlyWhenUpAndNotLoopback) {
    const std::string heading =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // A destination of all zeros with flags 0003, where the up bit is set, is a default route.
    EXPECT_TRUE(holdsDefaultRoute(heading +
                                  "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"));
    // A non-zero destination is a route to one network, not the default route, even though it is
    // up.
    EXPECT_FALSE(holdsDefaultRoute(heading +
                                   "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"));
    // This is the default destination again, but flags 0002 lack the up bit, so the route does not
    // count.
    EXPECT_FALSE(holdsDefaultRoute(heading +
                                   "eth0\t00000000\t0102A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n"));
    // The heading line alone holds no route.
    EXPECT_FALSE(holdsDefaultRoute(heading));
}

// Serves canned answers: `active` is returned as nmcli's list, with nullopt for a system without
// NetworkManager, and `route` as the default-route check. connect and disconnect always report
// success.
class FakeNetwork : public NetworkControl {
  public:
    std::optional<std::vector<ActiveConnection>> active;
    bool route = false;
    std::optional<std::vector<ActiveConnection>> activeConnections() override { return active; }
    bool defaultRoute() override { return route; }
    bool connect(const std::string&) override { return true; }
    bool disconnect(const std::string&) override { return true; }
};

TEST(NetworkControl, FiveStatesFromConnectionsRouteAndModem) {
    ActiveConnection office{"Office dial-up", "gsm", "ttyUSB0", "activated"};
    ActiveConnection lan{"Wired", "802-3-ethernet", "eth0", "activated"};
    ActiveConnection loop{"lo", "loopback", "lo", "activated"};
    // The rows show these rules. The office gsm connection active with "Office" configured makes
    // the state ours, busy or free by the modem. Any other non-loopback connection, or a default
    // route alone, makes it other. Loopback alone with no route is none up. An empty configured
    // name never matches.
    struct Case {
        std::optional<std::vector<ActiveConnection>> active;
        bool route;
        std::string configured;
        bool modemFree;
        LinkState expected;
    } cases[] = {
        {std::vector{office}, false, "Office", true, LinkState::OursFree},
        {std::vector{office, lan}, true, "Office", false, LinkState::OursBusy},
        {std::vector{lan}, true, "Office", true, LinkState::OtherFree},
        {std::vector{lan}, true, "Office", false, LinkState::OtherBusy},
        {std::vector{loop}, false, "Office", true, LinkState::NoneUp},
        {std::vector{office}, false, "", true, LinkState::OtherFree},  // no name: never ours
        {std::vector<ActiveConnection>{}, true, "", true, LinkState::OtherFree},
        {std::nullopt, true, "Office", true, LinkState::OtherFree},  // no NetworkManager
        {std::nullopt, false, "Office", true, LinkState::NoneUp},
    };
    // A fresh fake for each row, so no answer carries over from one case to the next.
    for (const Case& c : cases) {
        FakeNetwork network;
        network.active = c.active;
        network.route = c.route;
        LinkView view = linkStateOf(network, c.configured, c.modemFree);
        // The pointer difference gives the row's index, which names the failing case.
        EXPECT_EQ(view.state, c.expected) << "case " << (&c - cases);
        // The missing flag follows the nullopt answer alone, whatever the route says.
        EXPECT_EQ(view.networkManagerMissing, !c.active.has_value());
    }
}

// programOutput gives no value on a timeout, a non-zero exit or a program that cannot be started.
// The 5-second bound shows that the 30-second sleep is ended at its 300 ms limit rather than
// waited out.
TEST(NetworkControl, HungProgramEndsAtItsLimit) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(programOutput({"sleep", "30"}, std::chrono::milliseconds(300)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The output comes back byte for byte: the printed backslash-colon is not unescaped the way
    // nmcli's fields are.
    EXPECT_EQ(programOutput({"printf", "a\\:b"}, std::chrono::seconds(5)), "a\\:b");
    EXPECT_FALSE(programOutput({"false"}, std::chrono::seconds(5)));
    EXPECT_FALSE(programOutput({"/nonexistent/nmcli"}, std::chrono::seconds(5)));
}

}  // namespace
}  // namespace pelmar::delivery
