/*
 * Keeps the auto-delivery server's on/off flag and its next check moment in Settings, and runs one
 * DeliveryCycle on a worker thread under a time limit. deliveryCheckDue compares the current time
 * with the stored moment. moveDeliveryMoment sets the next check one interval after a run began. A
 * process-wide registry, guarded by a mutex, holds the shared cycle that a run is built from.
 */
#include "pelmar/console/delivery_moments.h"

#include <mutex>

#include "pelmar/platform/date_text.h"

namespace pelmar::console {

namespace s = pelmar::setting;

LocalDateTime nextDeliveryMoment(const LocalDateTime& from, int intervalIndex) {
    // An out-of-range index falls back to the first interval. With a 30-minute interval, 10:17:42
    // gives 10:47:00, because the seconds are cleared first.
    int index =
        intervalIndex < 0 || intervalIndex >= static_cast<int>(kDeliveryIntervalMinutes.size())
            ? 0
            : intervalIndex;
    LocalDateTime start = from;
    start.second = 0;  // moments are kept to the minute
    return dateTimeFromSeconds(secondsSinceEpoch(start) +
                               60LL * kDeliveryIntervalMinutes[static_cast<size_t>(index)]);
}

// Switching on writes ADServerOn last, so a failure in either earlier write returns before the
// server is marked on. Switching off clears ADServerOn first, so a later failed clear still leaves
// it off.
Status switchDeliveryServer(const Settings& settings, bool on, const LocalDateTime& now) {
    if (!on) {
        if (Status st = settings.set(s::ADServerOn, 0); !st)
            return st;
        if (Status st = settings.clear(s::ServerBegin); !st)
            return st;
        return settings.clear(s::ServerNextCheck);
    }
    if (Status st = settings.set(s::ServerBegin, now); !st)
        return st;
    if (Status st = settings.set(s::ServerNextCheck,
                                 nextDeliveryMoment(now, settings.get(s::CheckConnectionTime)));
        !st)
        return st;
    return settings.set(s::ADServerOn, 1);
}

// The installed and answering checks apply only when switching on. Switching off always proceeds,
// and a failed settings write gives notStored.
DeliveryKey pressDeliveryServerKey(const Settings& settings, bool installed, bool answeringArmed,
                                   const LocalDateTime& now) {
    bool on = settings.get(s::ADServerOn) != 0;
    if (!on && !installed)
        return DeliveryKey::notInstalled;
    if (!on && !answeringArmed)
        return DeliveryKey::needsAnswering;
    if (!switchDeliveryServer(settings, !on, now))
        return DeliveryKey::notStored;
    return on ? DeliveryKey::switchedOff : DeliveryKey::switchedOn;
}

bool deliveryCheckDue(const Settings& settings, const LocalDateTime& now) {
    if (settings.get(s::ADServerOn) == 0)
        return false;
    std::optional<LocalDateTime> next = settings.get(s::ServerNextCheck);
    // With no stored moment, the check is never due, even while the server is on.
    return next && secondsSinceEpoch(now) >= secondsSinceEpoch(*next);
}

Status moveDeliveryMoment(const Settings& settings, const LocalDateTime& began) {
    return settings.set(s::ServerNextCheck,
                        nextDeliveryMoment(began, settings.get(s::CheckConnectionTime)));
}

namespace {

std::mutex registryMutex;
std::shared_ptr<DeliveryCycle> registeredCycle;

}  // namespace

void registerDeliveryCycle(std::shared_ptr<DeliveryCycle> cycle) {
    std::lock_guard lock(registryMutex);
    registeredCycle = std::move(cycle);
}

std::shared_ptr<DeliveryCycle> registeredDeliveryCycle() {
    std::lock_guard lock(registryMutex);
    return registeredCycle;
}

// Passes everything to the console's context and adds the time limit.
class DeliveryRun::LimitedContext final : public DeliveryContext {
  public:
    // Holds a reference to the run that owns it, so it never outlives that run.
    LimitedContext(std::unique_ptr<DeliveryContext> inner, const DeliveryRun& run)
        : inner_(std::move(inner)), run_(run) {}
    void releaseLine() override { inner_->releaseLine(); }
    bool takeLine() override { return inner_->takeLine(); }
    bool sendFax(const std::string& path, const std::string& number) override {
        // The limit is checked before each fax, so a send already under way is not cut short here;
        // only later sends are refused.
        return !expired() && inner_->sendFax(path, number);
    }
    void showNumber(const std::string& number) override { inner_->showNumber(number); }
    // stopping is set by the run's destructor.
    bool expired() const override { return stopping || run_.overdue() || inner_->expired(); }

    std::atomic<bool> stopping{false};

  private:
    std::unique_ptr<DeliveryContext> inner_;
    const DeliveryRun& run_;
};

DeliveryRun::DeliveryRun(std::shared_ptr<DeliveryCycle> cycle,
                         std::unique_ptr<DeliveryContext> context, const Clock& clock,
                         std::chrono::seconds limit)
    : cycle_(std::move(cycle)),
      context_(std::make_unique<LimitedContext>(std::move(context), *this)),
      clock_(clock),
      deadline_(clock.steadyNow() + limit) {
    // Started in the constructor body, after all members are initialised, because the worker uses
    // context_ and, through overdue, clock_ and deadline_.
    worker_ = std::thread([this] {
        if (cycle_)
            cycle_->run(*context_);
        // Set even when there is no cycle to run.
        done_ = true;
    });
}

// Setting stopping makes expired() true for the cycle. The join then waits until the cycle
// returns, which may take as long as its current step.
DeliveryRun::~DeliveryRun() {
    context_->stopping = true;
    if (worker_.joinable())
        worker_.join();
}

bool DeliveryRun::overdue() const {
    return clock_.steadyNow() >= deadline_;
}

}  // namespace pelmar::console
