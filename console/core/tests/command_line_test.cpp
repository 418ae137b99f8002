// The console's command line: switches in any case, payloads and paths in the same or the next
// arguments, paths made absolute, unknown file types refused; and what a second start forwards.
#include "pelmar/console/command_line.h"

#include <gtest/gtest.h>

namespace pelmar::console {
namespace {

using Kind = CommandLineAction::Kind;
using Refusal = CommandLineAction::Refusal;

// Relative paths are joined to cwd and normalised, so "../in/scan.tiff" becomes
// "/home/u/in/scan.tiff". Switches match in any case. Paths that merely start like a switch, such
// as "/dialogs/a.tif", are opened. Split arguments are rejoined with a space. An unknown extension
// is refused with its path kept, and "/ds" alone is refused as MissingPath.
TEST(CommandLineTest, ArgumentsBecomeActions) {
    const std::filesystem::path cwd = "/home/u/work";
    const struct {
        std::vector<std::string> args;
        Kind kind;
        std::string path;
        DocumentType type;
        Refusal refusal;
    } cases[] = {
        {{}, Kind::None, "", DocumentType::Unknown, Refusal::None},
        {{"/fget"}, Kind::Receive, "", DocumentType::Unknown, Refusal::None},
        {{"/FGET"}, Kind::Receive, "", DocumentType::Unknown, Refusal::None},
        {{"letter.tif"}, Kind::Open, "/home/u/work/letter.tif", DocumentType::Tiff, Refusal::None},
        {{"/ds /tmp/A.PMX"}, Kind::Open, "/tmp/A.PMX", DocumentType::Pmx, Refusal::None},
        {{"/DS", "../in/scan.tiff"},
         Kind::Open,
         "/home/u/in/scan.tiff",
         DocumentType::Tiff,
         Refusal::None},
        {{"My", "Letter.bmp"},
         Kind::Open,
         "/home/u/work/My Letter.bmp",
         DocumentType::Bitmap,
         Refusal::None},
        {{"/tmp/report.doc"}, Kind::Open, "/tmp/report.doc", DocumentType::Office, Refusal::None},
        {{"/dialogs/a.tif"}, Kind::Open, "/dialogs/a.tif", DocumentType::Tiff, Refusal::None},
        {{"/fgetty/a.pmx"}, Kind::Open, "/fgetty/a.pmx", DocumentType::Pmx, Refusal::None},
        {{"/etc/passwd"},
         Kind::Refused,
         "/etc/passwd",
         DocumentType::Unknown,
         Refusal::UnknownFileFormat},
        {{"photo.jpg"},
         Kind::Refused,
         "/home/u/work/photo.jpg",
         DocumentType::Unknown,
         Refusal::UnknownFileFormat},
        {{"/ds"}, Kind::Refused, "", DocumentType::Unknown, Refusal::MissingPath},
    };
    // The first argument labels a failing case, or "(none)" when there are no arguments.
    for (const auto& c : cases) {
        const std::string what = c.args.empty() ? "(none)" : c.args[0];
        CommandLineAction action = parseCommandLine(c.args, cwd);
        EXPECT_EQ(action.kind, c.kind) << what;
        // Comparing as paths means a refusal with no path must give an empty path.
        EXPECT_EQ(action.path, std::filesystem::path(c.path)) << what;
        EXPECT_EQ(action.documentType, c.type) << what;
        EXPECT_EQ(action.refusal, c.refusal) << what;
    }
}

// The payload may sit in the switch's own argument or in the next one, or be split over several.
// Split arguments are rejoined with single spaces, so all three forms give the same entry.
TEST(CommandLineTest, DialPayloadInTheSameOrTheNextArguments) {
    const PhoneBookEntry expected{"Ivan Petrov", "", "Acme", "+7 495 1234567", 121};
    const std::vector<std::string> forms[] = {
        {"/dial Ivan Petrov\\No data\\Acme\\12000\\+7 495 1234567\\"},
        {"/Dial", "Ivan Petrov\\No data\\Acme\\12000\\+7 495 1234567\\"},
        {"/DIAL", "Ivan", "Petrov\\No", "data\\Acme\\12000\\+7", "495", "1234567\\"},
    };
    for (const auto& args : forms) {
        CommandLineAction action = parseCommandLine(args, "/");
        EXPECT_EQ(action.kind, Kind::Dial) << args[0];
        EXPECT_EQ(action.entry, expected) << args[0];
    }
}

// No arguments forward Show, "/fget" forwards Receive, and a file forwards Launch with its
// absolute path.
TEST(CommandLineTest, ASecondStartForwardsWhatItWasAsked) {
    EXPECT_EQ(forwardedCommand(parseCommandLine({}, "/")), ChannelCommand{ShowCommand{}});
    EXPECT_EQ(forwardedCommand(parseCommandLine({"/fget"}, "/")), ChannelCommand{ReceiveCommand{}});
    EXPECT_EQ(forwardedCommand(parseCommandLine({"a.tif"}, "/w")),
              ChannelCommand{LaunchCommand{"/w/a.tif"}});
    const PhoneBookEntry entry{"", "", "", "1", 0};
    EXPECT_EQ(forwardedCommand(parseCommandLine({"/dial 1\\"}, "/")),
              ChannelCommand{DialCommand{entry}});
    // A refused start, here an unknown file type, forwards nothing.
    EXPECT_FALSE(forwardedCommand(parseCommandLine({"x.exe"}, "/")));
}

}  // namespace
}  // namespace pelmar::console
