// The component factory: what this build carries is made, what it lacks is reported with the
// difference between a suite component not yet carried and a name that is none of the suite's.
#include "pelmar/component/factory.h"

#include <gtest/gtest.h>

namespace pelmar::component {
namespace {

// The suite's table is empty in this build. Each of the four identifiers is therefore not
// available, with a reason that names it, while a name outside the suite is unknown.
TEST(ComponentFactoryTest, SuiteComponentsNotCarriedYetAreMissingWithTheirReason) {
    EXPECT_TRUE(suiteComponents().available().empty());
    for (std::string_view id : {kOptions, kDeliveryServer, kSendAsMail, kGetAsMail}) {
        Created created = createComponent(id);
        EXPECT_FALSE(created.component) << id;
        EXPECT_EQ(created.missing, Missing::NotAvailable) << id;
        EXPECT_NE(created.reason.find(std::string(id)), std::string::npos) << created.reason;
    }
    Created unknown = createComponent("Morvex.Frobnicator");
    EXPECT_FALSE(unknown.component);
    EXPECT_EQ(unknown.missing, Missing::UnknownIdentifier);
}

class RecordingOptions : public OptionsWindow {
  public:
    std::string_view identifier() const override { return kOptions; }
    bool showOptions(int, int) override { return true; }
};

TEST(ComponentFactoryTest, AddedMakersAreFoundWithoutRegardToCaseAndReplaceable) {
    ComponentFactory factory;
    int made = 0;
    // The maker counts its calls, so the test can show that the replaced maker is never run again.
    factory.add(kOptions, [&] {
        ++made;
        return std::make_unique<RecordingOptions>();
    });
    // The lookup ignores case.
    Created created = factory.create("morvex.OPT");
    ASSERT_TRUE(created.component);
    EXPECT_EQ(created.missing, Missing::None);
    // The caller finds the component's kind with dynamic_cast: here an options window, not a mail
    // window.
    EXPECT_NE(dynamic_cast<OptionsWindow*>(created.component.get()), nullptr);
    EXPECT_EQ(dynamic_cast<MailWindow*>(created.component.get()), nullptr);

    // A different spelling of the same identifier replaces the maker instead of adding an entry;
    // the new maker returns null.
    factory.add("MORVEX.Opt", [] { return std::unique_ptr<Component>(); });
    EXPECT_EQ(factory.available().size(), 1u) << "one entry per identifier";
    Created failed = factory.create(kOptions);
    EXPECT_FALSE(failed.component);
    EXPECT_EQ(failed.missing, Missing::NotAvailable) << "a maker that fails is a missing component";
    // Only the first create ran the counting maker.
    EXPECT_EQ(made, 1);
}

}  // namespace
}  // namespace pelmar::component
