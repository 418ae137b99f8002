// What the mail benchmarks share: the real servers on loopback, an installation folder, the
// account, and a fax file of a chosen size to send. Run by hand.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

#include "mail_servers.h"
#include "pelmar/mail/mail_workers.h"

namespace pelmar::mail::bench {

struct BenchSetup {
    testing::MailServers servers;
    std::filesystem::path file;
    WorkerContext context;
    MailAccount smtp;
    MailAccount pop3;

    // Starts the servers (false, with the reason printed, when they do not start).
    bool start();
    // `bytes` of noise named fax.tif: the size of a fax without being one.
    void makeNoiseFile(std::size_t bytes);
    // A real TIFF of noise pages of about `bytes`, made in a child process so that making it
    // does not count in this process's peak memory.
    bool makeNoiseTiff(std::size_t bytes);
    void emptyMailbox() const;
};

}  // namespace pelmar::mail::bench
