// The delivery server's moments, kept in [SERVER]: switched on it stores its begin (now) and
// its next check (now + the interval); switched off it stores "0". After every cycle the next
// check moves on by the interval from the moment the cycle began, whatever the cycle did, so
// a server with nothing to do never holds the line every second. Shared by the console's
// automatic modes and the delivery server.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "pelmar/platform/clock.h"
#include "pelmar/platform/settings.h"
#include "pelmar/platform/status.h"

namespace pelmar::console {

// "CheckConnectionTime" 0..8: 5 min, 10 min, 30 min, 1 h, 2 h, 3 h, 6 h, 12 h, 24 h.
inline constexpr std::array<int, 9> kDeliveryIntervalMinutes{5,   10,  30,  60,  120,
                                                             180, 360, 720, 1440};

// The moment one interval after `from`, rolling over days, months and years.
LocalDateTime nextDeliveryMoment(const LocalDateTime& from, int intervalIndex);

// Switches the server on (begin = now, next = now + interval, "ADServerOn" 1) or off ("0" for
// both moments, "ADServerOn" 0).
Status switchDeliveryServer(const Settings& settings, bool on, const LocalDateTime& now);

// What the server's key on the console did.
enum class DeliveryKey {
    switchedOn,
    switchedOff,
    notInstalled,    // this installation has no delivery server: nothing stored
    needsAnswering,  // it runs only inside the answering period: nothing stored
    notStored,       // the settings could not be written
};

// The server's key: a server that is on is always switched off (also one no longer installed);
// it is switched on only when installed and automatic answering is armed.
DeliveryKey pressDeliveryServerKey(const Settings& settings, bool installed, bool answeringArmed,
                                   const LocalDateTime& now);

// True when the server is on and its next check moment has come (one moment, date and time
// together). An unreadable next moment never comes.
bool deliveryCheckDue(const Settings& settings, const LocalDateTime& now);

// Stores the next check moment after a cycle that began at `began`.
Status moveDeliveryMoment(const Settings& settings, const LocalDateTime& began);

// What a delivery cycle may do with the console while it runs on its worker thread.
class DeliveryContext {
  public:
    virtual ~DeliveryContext() = default;
    // Gives the modem's line up for the cycle's own use (a dial-up connection) and takes it
    // back; the console stays the modem's owner throughout.
    virtual void releaseLine() = 0;
    virtual bool takeLine() = 0;
    // Sends a document as a fax on the engine thread and waits for the session's end; true
    // when it was delivered.
    virtual bool sendFax(const std::string& documentPath, const std::string& number) = 0;
    // Shows the number being served in the console's number field.
    virtual void showNumber(const std::string& number) = 0;
    // True once the cycle's time is up or the console closes: the cycle stops at once.
    virtual bool expired() const = 0;
};

// The delivery cycle of the server (mail fetched, faxes mailed on, mails faxed out).
class DeliveryCycle {
  public:
    virtual ~DeliveryCycle() = default;
    virtual void run(DeliveryContext& context) = 0;
};

// The cycle the console runs; none until the delivery server registers one.
void registerDeliveryCycle(std::shared_ptr<DeliveryCycle> cycle);
std::shared_ptr<DeliveryCycle> registeredDeliveryCycle();

// Runs a cycle on a worker thread of its own under a time limit. The owner polls finished()
// once a tick; past the limit the context says expired() and the run is reported overdue,
// but the modem stays held until the cycle has really returned.
class DeliveryRun {
  public:
    DeliveryRun(std::shared_ptr<DeliveryCycle> cycle, std::unique_ptr<DeliveryContext> context,
                const Clock& clock, std::chrono::seconds limit);
    ~DeliveryRun();  // asks the cycle to stop and waits for it
    DeliveryRun(const DeliveryRun&) = delete;
    DeliveryRun& operator=(const DeliveryRun&) = delete;

    bool finished() const { return done_; }
    // True once the limit has passed (from then on the context says expired()).
    bool overdue() const;

  private:
    class LimitedContext;
    std::shared_ptr<DeliveryCycle> cycle_;
    std::unique_ptr<LimitedContext> context_;
    const Clock& clock_;
    Clock::SteadyTime deadline_;
    std::atomic<bool> done_{false};
    std::thread worker_;
};

}  // namespace pelmar::console
