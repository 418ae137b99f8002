/*
 * Keeps an ordered list of identifier-to-maker entries, matched without regard to ASCII case, and
 * turns a lookup into a Created that holds either the made component or the reason it is missing.
 * add replaces the maker of an entry already present instead of adding a second one. create runs
 * the first matching maker and, when none gives a component, tells a suite identifier that is not
 * carried apart from a name the suite never defines. The suite's own table is one static instance
 * made on first use, and createComponent goes through it.
 */
#include "pelmar/component/factory.h"

#include <algorithm>
#include <array>

namespace pelmar::component {
namespace {

// Folds A-Z only, so any other byte, including non-ASCII, must match exactly. The size check comes
// first because std::equal with three iterators reads as many characters from b as a has. For
// example, "morvex.OPT" equals "Morvex.Opt".
bool sameIdentifier(std::string_view a, std::string_view b) {
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return fold(static_cast<unsigned char>(x)) == fold(static_cast<unsigned char>(y));
           });
}

// Every identifier the suite defines, whether or not this build carries its component.
constexpr std::array<std::string_view, 4> kSuiteIdentifiers = {kOptions, kDeliveryServer,
                                                               kSendAsMail, kGetAsMail};

}  // namespace

// A replaced entry keeps its place and its first spelling: adding "MORVEX.Opt" after "Morvex.Opt"
// still leaves available() showing "Morvex.Opt".
void ComponentFactory::add(std::string_view identifier, ComponentMaker maker) {
    for (Entry& entry : entries_)
        if (sameIdentifier(entry.identifier, identifier)) {
            entry.maker = std::move(maker);
            return;
        }
    entries_.push_back({std::string(identifier), std::move(maker)});
}

Created ComponentFactory::create(std::string_view identifier) const {
    Created created;
    // An entry whose maker is empty is passed over, so its identifier is then classed as if it had
    // no entry at all.
    for (const Entry& entry : entries_)
        if (sameIdentifier(entry.identifier, identifier) && entry.maker) {
            created.component = entry.maker();
            if (created.component)
                return created;
            // A maker that returns null counts as not available, with its own reason rather than
            // the "not part of this installation" one.
            created.missing = Missing::NotAvailable;
            created.reason = "The component " + std::string(identifier) + " could not be created";
            return created;
        }
    // No maker gave a component, so the fixed list of the four suite identifiers decides between
    // not carried and unknown; the reason quotes the identifier as the caller spelled it.
    const bool known =
        std::any_of(kSuiteIdentifiers.begin(), kSuiteIdentifiers.end(),
                    [&](std::string_view id) { return sameIdentifier(id, identifier); });
    created.missing = known ? Missing::NotAvailable : Missing::UnknownIdentifier;
    created.reason =
        known ? "The component " + std::string(identifier) + " is not part of this installation yet"
              : "No component is called " + std::string(identifier);
    return created;
}

// The stored spellings in the order they were first added, including entries whose maker is empty.
std::vector<std::string> ComponentFactory::available() const {
    std::vector<std::string> names;
    for (const Entry& entry : entries_)
        names.push_back(entry.identifier);
    return names;
}

ComponentFactory& suiteComponents() {
    // The components register here as they are built; today there are none.
    static ComponentFactory factory;
    return factory;
}

Created createComponent(std::string_view identifier) {
    return suiteComponents().create(identifier);
}

}  // namespace pelmar::component
