/*
 * Sets up a private tree under a temporary folder and runs programs against it. The home holds the
 * TFD folder and a Pelmar.ini naming test:0; there is a user configuration folder, a SANE folder
 * whose dll.conf lists only the test driver, and a runtime folder. start forks and execs a program
 * whose environment is rewritten to point into that tree, with stdout and stderr sent through
 * pipes, and records the child in children_. wait must then be called with that pid: it drains
 * both pipes until they close or the deadline passes, then reaps the child. run combines the two,
 * and readPage and readPnm read back what a scan wrote.
 */
#include "sane_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "pelmar/imaging/bmp_file.h"

// The environment of this process, which is copied into each child.
extern char** environ;

namespace fs = std::filesystem;

namespace pelmar::scanner::testing {

SaneFixture::SaneFixture(int devices, const std::string& testConf)
    : home_(tmp_ / "home"), config_(tmp_ / "config"), sane_(tmp_ / "sane"), runtime_(tmp_ / "run") {
    // Every folder is made readable and writable by its owner only.
    for (const fs::path& p : {home_, home_ / "TFD", config_, config_ / "pelmar", sane_, runtime_}) {
        fs::create_directories(p);
        fs::permissions(p, fs::perms::owner_all);
    }
    pelmar::testing::writeFile(home_ / "Pelmar.ini", "[SCANNER]\nDevice=test:0\n");
    pelmar::testing::writeFile(sane_ / "dll.conf", "test\n");
    writeTestConf(devices, testConf);
}

void SaneFixture::writeTestConf(int devices, const std::string& lines) {
    // Overwrites test.conf completely: the device count, a maximum scan area of 300 mm, then the
    // given lines.
    pelmar::testing::writeFile(sane_ / "test.conf", "number_of_devices " + std::to_string(devices) +
                                                        "\ngeometry_max 300.0\n" + lines + "\n");
}

fs::path SaneFixture::pageFile() const {
    return home_ / "TFD" / "~scan.bmp";
}

Settings SaneFixture::settings() const {
    return Settings(home_, UserConfig(config_ / "pelmar"));
}

std::vector<std::pair<std::string, std::string>> SaneFixture::environment() const {
    // No trailing colon: SANE then reads only this folder, never the system's drivers.
    return {{"SANE_CONFIG_DIR", sane_.string()},
            {"PELMAR_HOME", home_.string()},
            {"XDG_CONFIG_HOME", config_.string()},
            {"XDG_RUNTIME_DIR", runtime_.string()},
            {"QT_QPA_PLATFORM", "offscreen"}};
}

pid_t SaneFixture::start(const std::vector<std::string>& argv,
                         std::vector<std::pair<std::string, std::string>> extraEnv,
                         long fileSizeLimit) {
    std::vector<std::string> env;
    auto overrides = environment();
    overrides.insert(overrides.end(), extraEnv.begin(), extraEnv.end());
    // Each entry of this process's environment is kept unless its key is overridden.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& [k, v] : overrides)
            replaced |= entry.rfind(k + "=", 0) == 0;
        if (!replaced)
            env.push_back(entry);
    }
    for (const auto& [k, v] : overrides)
        env.push_back(k + "=" + v);
    // The pointers refer into argv and env, which stay alive until execve in the child.
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2], err[2];
    // O_CLOEXEC closes the pipe ends at exec; the copies made by dup2 onto 1 and 2 lack the flag,
    // so they survive into the program.
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    // In the child, stdout and stderr are redirected into the pipes. The optional file-size limit
    // is applied, then the program is executed by its full path without a PATH search, with 127 as
    // the exit code if exec fails.
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        if (fileSizeLimit > 0) {
            // A write past the limit fails with EFBIG instead of killing the program.
            ::signal(SIGXFSZ, SIG_IGN);
            // The soft and hard limits are the same, so the child cannot raise them.
            rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The start time is saved so that wait's timeout counts from launch, not from the call to
    // wait.
    children_.push_back({pid, {out[0], err[0], std::chrono::steady_clock::now()}});
    return pid;
}

RunResult SaneFixture::wait(pid_t pid, std::chrono::milliseconds timeout) {
    RunResult run;
    Pipes pipes;
    for (auto it = children_.begin(); it != children_.end(); ++it)
        if (it->first == pid) {
            pipes = it->second;
            children_.erase(it);
            break;
        }
    // The deadline is fixed once, so time spent in poll and read is counted against it.
    const auto deadline = pipes.started + timeout;
    pollfd fds[2] = {{pipes.out, POLLIN, 0}, {pipes.err, POLLIN, 0}};
    // The number of pipes not yet at end of file; the loop ends when both have closed.
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        // A poll that times out or is interrupted loops back to check the deadline again.
        if (::poll(fds, 2, static_cast<int>(left.count())) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP is accepted as well as POLLIN, so a closed pipe is read once more to see its
            // end of file.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            // A read of 0 (end of file) or an error closes that pipe and stops watching it.
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0)
            ::close(f.fd);
    int status = 0;
    // A pipe still open means the deadline passed: the child is killed and reaped, and code −1 is
    // reported whatever it did.
    if (open > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        run.code = -1;
    } else {
        ::waitpid(pid, &status, 0);
        // A child killed by a signal reports 128 plus the signal number; for example, signal 11
        // gives 139.
        run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    run.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - pipes.started).count();
    return run;
}

RunResult SaneFixture::run(const std::vector<std::string>& argv,
                           std::vector<std::pair<std::string, std::string>> extraEnv,
                           long fileSizeLimit) {
    return wait(start(argv, std::move(extraEnv), fileSizeLimit));
}

// A file that cannot be read as a bitmap yields an empty page.
imaging::PageImage readPage(const fs::path& file) {
    auto result = imaging::readBitmapFile(file);
    return result.page ? *result.page : imaging::PageImage{};
}

// Only the binary formats are handled: P5 with one byte per sample, and anything else is read as
// P4 packed bits.
Grey readPnm(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    Grey g;
    int maxValue = 1;
    in >> magic;
    // Skips whitespace and any "#" comment lines between header fields.
    auto skip = [&]() {
        in >> std::ws;
        while (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            in >> std::ws;
        }
    };
    skip();
    in >> g.width;
    skip();
    in >> g.height;
    // Only P5 carries a maximum-value field; P4 goes straight from height to pixels.
    if (magic == "P5") {
        skip();
        in >> maxValue;
    }
    // Consumes the single whitespace byte that ends the header.
    in.get();
    const size_t n = static_cast<size_t>(g.width) * g.height;
    g.pixels.resize(n);
    if (magic == "P5") {
        in.read(reinterpret_cast<char*>(g.pixels.data()), static_cast<std::streamsize>(n));
    } else {
        // P4 rows are padded to whole bytes, with the first pixel in the top bit.
        const int bpl = (g.width + 7) / 8;
        std::vector<uint8_t> row(static_cast<size_t>(bpl));
        for (int y = 0; y < g.height; ++y) {
            in.read(reinterpret_cast<char*>(row.data()), bpl);
            for (int x = 0; x < g.width; ++x)
                g.pixels[static_cast<size_t>(y) * g.width + x] =
                    (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
        }
    }
    return g;
}

}  // namespace pelmar::scanner::testing
