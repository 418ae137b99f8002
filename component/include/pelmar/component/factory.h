// The component factory: the one place where the programs create the suite's components by their
// identifiers ("Morvex.Opt", "Morvex.Server", "Morvex.SendAsMail", "Morvex.GetAsMail").
// Identifiers are matched without regard to case. A component that this build does not carry is
// reported as missing, with the reason, so the caller can say so to the user.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pelmar::component {

inline constexpr std::string_view kOptions = "Morvex.Opt";
inline constexpr std::string_view kDeliveryServer = "Morvex.Server";
inline constexpr std::string_view kSendAsMail = "Morvex.SendAsMail";
inline constexpr std::string_view kGetAsMail = "Morvex.GetAsMail";

// What every component is; each kind adds its own calls (below) and the caller asks for the
// kind it needs with dynamic_cast.
class Component {
  public:
    virtual ~Component() = default;
    virtual std::string_view identifier() const = 0;
};

// Positions are the screen position of the window's top-left corner in logical pixels.

// "Morvex.Opt": the options window. True when the user confirmed with OK (the caller then reads
// its settings again).
class OptionsWindow : public Component {
  public:
    virtual bool showOptions(int x, int y) = 0;
};

// "Morvex.Server": the delivery server's set-up window.
class DeliveryServerSetup : public Component {
  public:
    virtual void showServerSetup(int x, int y) = 0;
};

// "Morvex.SendAsMail", "Morvex.GetAsMail": the mail windows. With automatic execution off (as
// the console opens them) the window waits for the user.
class MailWindow : public Component {
  public:
    virtual void setAutomaticExecution(bool on) = 0;
    virtual void showWindow(int x, int y) = 0;
};

enum class Missing {
    None,
    UnknownIdentifier,  // no component of the suite has this identifier
    NotAvailable        // a component of the suite, not carried by this build
};

struct Created {
    std::unique_ptr<Component> component;  // null when missing
    Missing missing = Missing::None;
    std::string reason;  // why it is missing, in plain words
};

using ComponentMaker = std::function<std::unique_ptr<Component>()>;

// A table from identifiers to makers. The suite's table is `suiteComponents()`; tests and
// programs may make their own.
class ComponentFactory {
  public:
    // Adds or replaces the maker of an identifier.
    void add(std::string_view identifier, ComponentMaker maker);
    Created create(std::string_view identifier) const;
    // The identifiers this factory can make.
    std::vector<std::string> available() const;

  private:
    struct Entry {
        std::string identifier;
        ComponentMaker maker;
    };
    std::vector<Entry> entries_;
};

// The suite's factory: every component this build carries. Not thread-safe; use it from the
// UI thread.
ComponentFactory& suiteComponents();

// The flat form over the suite's factory.
Created createComponent(std::string_view identifier);

}  // namespace pelmar::component
