/*
 * Finds out which network connections are up and drives them through an external command-line
 * tool, nmcli in NmcliNetworkControl. programOutput runs a program under a time limit and returns
 * its standard output only on a zero exit. activeConnections, connect and disconnect are thin
 * wrappers around it. parseActiveConnections and holdsDefaultRoute turn the tool's terse listing
 * and a route table text into data. linkStateOf combines both, through the NetworkControl
 * interface, with the modem's availability into one LinkState.
 */
#include "pelmar/delivery/network_control.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

extern char** environ;

namespace pelmar::delivery {

// Each line is split on ':' into exactly four fields, and a backslash makes the next character
// literal. "Office\:2:gsm:ttyUSB0:activated" gives the name "Office:2". Lines with any other field
// count are dropped.
std::vector<ActiveConnection> parseActiveConnections(std::string_view text) {
    std::vector<ActiveConnection> out;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::vector<std::string> fields(1);
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size())
                fields.back() += line[++i];
            else if (line[i] == ':')
                fields.emplace_back();
            else
                fields.back() += line[i];
        }
        if (fields.size() != 4)
            continue;
        out.push_back({fields[0], fields[1], fields[2], fields[3]});
    }
    return out;
}

bool holdsDefaultRoute(std::string_view table) {
    std::istringstream lines{std::string(table)};
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags, refcnt, use, metric, mask;
        // A line without all eight columns is skipped rather than ending the scan.
        if (!(fields >> iface >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask))
            continue;
        // Flags are hex. A default route is an all-zero destination and mask with bit 0x1 set, on
        // any interface but lo.
        unsigned long flagBits = std::strtoul(flags.c_str(), nullptr, 16);
        if (destination == "00000000" && mask == "00000000" && (flagBits & 0x1) && iface != "lo")
            return true;
    }
    return false;
}

// Loopback entries never count. An active connection whose name contains the configured text is
// ours, and every other one is another link. An empty configured name therefore makes every
// connection another link.
LinkView linkStateOf(NetworkControl& network, std::string_view configured, bool modemFree) {
    LinkView view;
    std::optional<std::vector<ActiveConnection>> active = network.activeConnections();
    // Set when the listing could not be read. The state then rests on the route table alone.
    view.networkManagerMissing = !active;
    bool ours = false;
    bool other = false;
    if (active) {
        for (const ActiveConnection& connection : *active) {
            if (connection.type == "loopback" || connection.device == "lo")
                continue;
            if (!configured.empty() && connection.name.find(configured) != std::string::npos)
                ours = true;
            else
                other = true;
        }
    }
    // With nothing listed, a default route still counts as another link.
    if (!ours && !other && network.defaultRoute())
        other = true;
    if (ours)
        view.state = modemFree ? LinkState::OursFree : LinkState::OursBusy;
    else if (other)
        view.state = modemFree ? LinkState::OtherFree : LinkState::OtherBusy;
    else
        view.state = LinkState::NoneUp;
    return view;
}

std::optional<std::string> programOutput(const std::vector<std::string>& argv,
                                         std::chrono::milliseconds limit) {
    if (argv.empty())
        return std::nullopt;
    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the child. The dup2 below gives the child a stdout
    // copy that survives the exec.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    // Closing the parent's write end right after the spawn lets read see end of file once the
    // child's stdout closes. Otherwise the loop would run until the deadline.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        return std::nullopt;
    }
    std::string output;
    auto deadline = std::chrono::steady_clock::now() + limit;
    bool timedOut = false;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Each pass recomputes the time left, so EINTR retries and partial reads all stop at the
        // one deadline.
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd fd{pipeFds[0], POLLIN, 0};
        int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        // Zero ready descriptors means the limit ran out. A poll error other than EINTR ends the
        // reading without marking a timeout.
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        char buffer[4096];
        ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // A read of zero bytes is end of file, the normal way out when the child exits.
        if (got <= 0)
            break;
        // Output past 1 MiB is dropped, but reading goes on so the child is not blocked on a full
        // pipe while memory stays bounded.
        if (output.size() < (1u << 20))
            output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    // Only a timed-out child is killed. In every case it is reaped below, so no zombie is left.
    if (timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A timeout, a death by signal or any nonzero exit all yield nullopt, discarding whatever was
    // read.
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

NmcliNetworkControl::NmcliNetworkControl(std::string program, std::filesystem::path routeTable)
    : program_(std::move(program)), routeTable_(std::move(routeTable)) {}

// Asks for name, type, device and state in terse form, the four fields parseActiveConnections
// expects. nullopt means the tool could not be run or failed.
std::optional<std::vector<ActiveConnection>> NmcliNetworkControl::activeConnections() {
    std::optional<std::string> text = programOutput(
        {program_, "-t", "-f", "NAME,TYPE,DEVICE,STATE", "connection", "show", "--active"},
        kListLimit);
    if (!text)
        return std::nullopt;
    return parseActiveConnections(*text);
}

bool NmcliNetworkControl::defaultRoute() {
    // The whole table is read into memory and handed to holdsDefaultRoute. A file that cannot be
    // opened gives empty text and so false.
    std::ifstream in(routeTable_);
    std::stringstream text;
    text << in.rdbuf();
    return holdsDefaultRoute(text.str());
}

bool NmcliNetworkControl::connect(const std::string& name) {
    // nmcli's own --wait of 60 seconds bounds the activation and kDialLimit bounds the whole run.
    // Success means only that the tool exited with zero.
    return programOutput({program_, "--wait", "60", "connection", "up", "id", name}, kDialLimit)
        .has_value();
}

bool NmcliNetworkControl::disconnect(const std::string& name) {
    return programOutput({program_, "--wait", "60", "connection", "down", "id", name}, kDialLimit)
        .has_value();
}

}  // namespace pelmar::delivery
