// The delivery server's cycle: with the line given up, find out how the network stands, fetch
// mail, mail received faxes on to the "FM" rules' addresses, give the line back, and fax out
// the mailed faxes of trusted senders to the "MF" rules' numbers. Every step has a time limit
// and the line is always taken back.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pelmar/console/delivery_moments.h"
#include "pelmar/delivery/network_control.h"
#include "pelmar/platform/clock.h"
#include "pelmar/records/record_store.h"

namespace pelmar {
class Settings;
}

namespace pelmar::delivery {

// The mailbox the cycle works with.
class DeliveryMailbox {
  public:
    virtual ~DeliveryMailbox() = default;
    // Fetches faxes that came by mail into the journal; false (why said) when it failed.
    virtual bool fetch(std::string& why) = 0;
    // Sends one fax document to every address in one message; true once the server took it.
    virtual bool send(const std::vector<std::string>& addresses, const std::filesystem::path& file,
                      std::string& why) = 0;
};

struct CycleParts {
    const Settings* settings = nullptr;
    records::RecordStore* store = nullptr;  // the installation's records
    NetworkControl* network = nullptr;
    DeliveryMailbox* mailbox = nullptr;
    // Whether the modem's port is free (no live holder of its lock).
    std::function<bool()> modemFree;
    // Waits a while (the pause after giving the line up).
    std::function<void(std::chrono::milliseconds)> pause;
    // The secret word of an "MF" rule's address; nothing when none is kept.
    std::function<std::optional<std::string>(const std::string& address)> secretOf;
    // A TIFF copy of a ".pmx" document for mail readers; nothing when it cannot be made.
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)> asTiff;
    std::function<void(const std::string&)> trace;
    const Clock* clock = nullptr;
};

struct CycleReport {
    LinkState state = LinkState::NoneUp;
    bool skipped = false;         // nothing up and no connection to dial
    bool networkManagerMissing = false;  // the caller says so, in the user's language
    bool rulesDamaged = false;
    bool dialled = false;
    bool fetchFailed = false;
    int forwarded = 0;
    int forwardsFailed = 0;
    int faxed = 0;
    int faxesFailed = 0;
    int refused = 0;
    std::vector<std::string> lines;  // what was done, for people
    bool anyFailure() const { return fetchFailed || forwardsFailed > 0 || faxesFailed > 0; }
};

inline constexpr std::chrono::milliseconds kPauseAfterRelease{2000};

class DeliveryServerCycle final : public console::DeliveryCycle {
  public:
    explicit DeliveryServerCycle(CycleParts parts);
    void run(console::DeliveryContext& context) override;
    const CycleReport& lastReport() const { return report_; }

  private:
    void forwardFaxes(console::DeliveryContext& context);
    void faxOutMail(console::DeliveryContext& context);
    void note(const std::string& line);

    CycleParts parts_;
    CycleReport report_;
};

}  // namespace pelmar::delivery
