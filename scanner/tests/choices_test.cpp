/*
 * Tests the plain decisions made around a scan. These are the command-line words, the choice of
 * device, the nearest value a device accepts, the preferred mode, the size of a written bitmap and
 * the text of every scan outcome. Each test feeds a table of inputs to one function and checks the
 * result, so a new case is one more row.
 */
#include <gtest/gtest.h>
#include <sane/sane.h>

#include <cerrno>
#include <regex>

#include "pelmar/imaging/bmp_file.h"
#include "pelmar/scanner/command_line.h"
#include "pelmar/scanner/device_choice.h"
#include "pelmar/scanner/sane_options.h"
#include "pelmar/scanner/scan_outcome.h"

namespace pelmar::scanner {
namespace {

// Only an argument list of exactly one known word is accepted; a trailing or leading space, a
// longer or shorter word, an empty string, no argument or a second argument all give Invalid.
TEST(CommandLine, OnlyTheExactArgumentsAreTaken) {
    using V = std::vector<std::string>;
    const std::pair<V, Command> cases[] = {
        {{"/71"}, Command::Scan},     {{"/72"}, Command::Choose},
        {{"--list"}, Command::List},  {{"--help"}, Command::Help},
        {{"/71 "}, Command::Invalid}, {{" /71"}, Command::Invalid},
        {{"/71x"}, Command::Invalid}, {{"/7"}, Command::Invalid},
        {{}, Command::Invalid},       {{"/71", "/72"}, Command::Invalid},
        {{""}, Command::Invalid},     {{"/71", ""}, Command::Invalid},
    };
    // The first argument, or "(none)", is streamed into the failure message so a failing row can
    // be identified.
    for (const auto& [args, expected] : cases)
        EXPECT_EQ(parseCommandLine(args), expected) << (args.empty() ? "(none)" : args[0]);
}

// The rows expect this order: a device whose name matches the stored one; otherwise the single
// device of the stored vendor and model; otherwise the single device present. Two devices of the
// stored model, two devices with nothing stored, or no devices at all give no choice.
TEST(DeviceChoice, StoredNameThenSameModelThenTheOnlyDevice) {
    const DeviceInfo a{"plustek:libusb:001:004", "Canon", "LiDE 25", "flatbed"};
    const DeviceInfo b{"genesys:libusb:002:007", "Canon", "LiDE 110", "flatbed"};
    const DeviceInfo a2{"plustek:libusb:003:009", "Canon", "LiDE 25", "flatbed"};
    const DeviceInfo moved{"plustek:libusb:001:005", "Canon", "LiDE 25", "flatbed"};
    struct Case {
        const char* what;
        std::string name, model;
        std::vector<DeviceInfo> devices;
        std::optional<std::string> expected;
    } cases[] = {
        {"by name", a.name, "Canon LiDE 25", {b, a}, a.name},
        {"replugged: same model", a.name, "Canon LiDE 25", {b, moved}, moved.name},
        {"two of the model: cannot tell", "x", "Canon LiDE 25", {a2, moved}, std::nullopt},
        {"gone, another model is the only one", a.name, "Canon LiDE 25", {b}, b.name},
        {"nothing stored, one device", "", "", {b}, b.name},
        {"nothing stored, two devices", "", "", {a, b}, std::nullopt},
        {"no devices", a.name, "Canon LiDE 25", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto chosen = chooseDevice(c.name, c.model, c.devices);
        // The chosen device is reduced to its name, so only which device was picked is compared.
        EXPECT_EQ(chosen ? std::optional(chosen->name) : std::nullopt, c.expected) << c.what;
    }
    EXPECT_EQ(a.vendorAndModel(), "Canon LiDE 25");
    // Each control character becomes a space: the newline and the escape byte both turn into
    // spaces, giving "Ca non [2J".
    EXPECT_EQ(cleanDriverText("Ca\nnon\x1b[2J"), "Ca non [2J");
    // With a limit of 3 bytes, only one two-byte UTF-8 letter fits, so the cut falls after 2 bytes
    // rather than splitting the second letter.
    EXPECT_EQ(cleanDriverText("Сканер", 3), "С") << "cut at a character boundary";
}

// A NumberChoices either describes a range from a minimum to a maximum in steps, or holds a list;
// the leading flag picks the range.
TEST(DeviceOptions, ResolutionAreaAndModeChoices) {
    NumberChoices range{true, 50, 1200, 1, {}};
    NumberChoices stepped{true, 75, 600, 75, {}};
    NumberChoices list{false, 0, 0, 0, {75, 150, 300, 600}};
    NumberChoices small{false, 0, 0, 0, {75, 150}};
    EXPECT_EQ(valueAtOrAbove(range, 200), 200);
    // Steps are counted from the minimum: 75, 150, 225, so 225 is the first at or above 200.
    EXPECT_EQ(valueAtOrAbove(stepped, 200), 225);
    // The list is searched for the smallest entry at or above 200, which is 300.
    EXPECT_EQ(valueAtOrAbove(list, 200), 300);
    // When no entry reaches the request, the largest one is taken.
    EXPECT_EQ(valueAtOrAbove(small, 200), 150) << "the best the device has";
    // A request below the range gives the minimum.
    EXPECT_EQ(valueAtOrAbove(NumberChoices{true, 300, 1200, 1, {}}, 200), 300);
    // A step of 0 lets any value through, so the request of 297 is only clamped to the maximum of
    // 215.9.
    EXPECT_EQ(valueAtOrBelow(NumberChoices{true, 0, 215.9, 0, {}}, 297), 215.9);
    // Going down in steps of 75 from 75, the largest value not above 200 is 150.
    EXPECT_EQ(valueAtOrBelow(stepped, 200), 150);

    // A SANE descriptor with a fixed-point range and one with an integer word list.
    SANE_Range r{SANE_FIX(1.0), SANE_FIX(1200.0), SANE_FIX(1.0)};
    // The descriptor is zero-initialised, so only the fields set below carry meaning.
    SANE_Option_Descriptor d{};
    d.type = SANE_TYPE_FIXED;
    d.size = sizeof(SANE_Word);
    d.constraint_type = SANE_CONSTRAINT_RANGE;
    d.constraint.range = &r;
    auto c = numberChoices(d);
    ASSERT_TRUE(c);
    // SANE_FIX values are fixed-point, so the converted range may be off by a tiny fraction; hence
    // EXPECT_NEAR.
    EXPECT_NEAR(valueAtOrAbove(*c, 200), 200, 1e-3);
    // In a SANE word list the first word is the count, so this holds three values in no sorted
    // order; 300 being found shows the list need not be sorted.
    const SANE_Word words[] = {3, 600, 300, 150};
    d.type = SANE_TYPE_INT;
    d.constraint_type = SANE_CONSTRAINT_WORD_LIST;
    d.constraint.word_list = words;
    c = numberChoices(d);
    ASSERT_TRUE(c);
    EXPECT_EQ(valueAtOrAbove(*c, 200), 300);

    using V = std::vector<std::string>;
    // The rows expect lineart first, then a grey mode (also spelt "Grayscale"), then colour.
    // Halftone is never chosen, and a list with no known mode gives nothing.
    EXPECT_EQ(preferredMode(V{"Color", "Gray", "Lineart"}), "Lineart");
    EXPECT_EQ(preferredMode(V{"Color", "Gray"}), "Gray");
    EXPECT_EQ(preferredMode(V{"Color", "Halftone"}), "Color");
    EXPECT_EQ(preferredMode(V{"Colour", "Grayscale"}), "Grayscale");
    EXPECT_EQ(preferredMode(V{"Infrared"}), std::nullopt);
}

// 222 fits a 1-bit bitmap: a 14-byte file header and a 40-byte info header, two 4-byte palette
// entries, and ten rows of 100 bits each padded to 16 bytes (54 + 8 + 160).
TEST(ScannedPageFile, BitmapOfOneHundredByTenIs222Bytes) {
    const std::string bytes = imaging::encodeBitmap(imaging::PageImage::filled(100, 10));
    EXPECT_EQ(bytes.size(), 222u);
}

// Every failure reads whole in either language: the Russian line holds no English words
// (apart from the names of files and devices), the English one the facts.
TEST(ScanOutcomeText, EveryReasonIsSaidInBothLanguages) {
    // The folder is removed from the Russian text before looking for Latin letters, because a path
    // may contain them.
    const std::string folder = "/home/u/TFD";
    // One outcome for each way a scan can end, built through every factory: plain failure, driver
    // status, nonsense from the device, and file failure.
    const ScanOutcome outcomes[] = {
        ScanOutcome::failure(ScanExit::Cancelled),
        ScanOutcome::failure(ScanExit::NoScanner),
        ScanOutcome::failure(ScanExit::NoScanner, ScanReason::notConnected, "plustek:1"),
        ScanOutcome::failure(ScanExit::NoScanner, ScanReason::noneChosen),
        ScanOutcome::failure(ScanExit::Busy, ScanReason::anotherScan),
        ScanOutcome::ofDriver(ScanExit::Busy, SANE_STATUS_DEVICE_BUSY, "Device busy"),
        ScanOutcome::ofDriver(ScanExit::ScannerError, SANE_STATUS_JAMMED, "Document feeder jammed"),
        ScanOutcome::ofDriver(ScanExit::ScannerError, SANE_STATUS_NO_DOCS, "out of documents"),
        ScanOutcome::ofDriver(ScanExit::ScannerError, SANE_STATUS_COVER_OPEN, "cover is open"),
        ScanOutcome::ofDriver(ScanExit::ScannerError, SANE_STATUS_IO_ERROR, "I/O"),
        ScanOutcome::nonsense("the scanner reports 0 lines"),
        ScanOutcome::failure(ScanExit::ScannerError, ScanReason::noImage),
        ScanOutcome::failure(ScanExit::ScannerError, ScanReason::libraryNotStarted),
        ScanOutcome::ofFile(ScanExit::NotWritten, {FailureKind::notAFolder, folder}),
        ScanOutcome::ofFile(ScanExit::NotWritten, {FailureKind::cannotWrite, folder, ENOSPC}),
        ScanOutcome::failure(ScanExit::NotWritten, ScanReason::noInstallFolder),
        ScanOutcome::failure(ScanExit::NotWritten, ScanReason::installFolderMissing, folder),
        ScanOutcome::failure(ScanExit::NotWritten, ScanReason::outOfMemory),
        ScanOutcome::failure(ScanExit::Usage),
    };
    for (const ScanOutcome& o : outcomes) {
        // The second argument picks English when true and Russian when false.
        const std::string english = outcomeText(o, true), russian = outcomeText(o, false);
        SCOPED_TRACE(english);
        EXPECT_FALSE(english.empty());
        // Only the folder, the device name and the word SANE may stay in Latin letters; everything
        // else is erased before the search.
        std::string rest = std::regex_replace(russian, std::regex(folder + "|plustek:1|SANE"), "");
        EXPECT_FALSE(std::regex_search(rest, std::regex("[A-Za-z]"))) << russian;
        // The console's status line for the same exit code, in both languages.
        const std::string status = scanExitStatusText(exitCode(o.exit), true);
        const std::string statusRu = scanExitStatusText(exitCode(o.exit), false);
        // The console status line is empty only for a cancelled scan.
        EXPECT_EQ(status.empty(), o.exit == ScanExit::Cancelled);
        EXPECT_FALSE(std::regex_search(statusRu, std::regex("[A-Za-z]"))) << statusRu;
    }
    // Entry 6 is the jammed feeder: the Russian text is written in its own words, while the
    // English one repeats the driver's message after the prefix.
    EXPECT_EQ(outcomeText(outcomes[6], false),
              "Ошибка сканера: в устройстве подачи застряла бумага");
    EXPECT_EQ(outcomeText(outcomes[6], true), "Scanner error: Document feeder jammed");
    EXPECT_STREQ(scanExitStatusText(4, false), "ОШИБКА СКАНЕРА");
    // An exit code of -1 falls into the scanner-error status, like code 4.
    EXPECT_STREQ(scanExitStatusText(-1, true), "SCANNER ERROR");  // killed or crashed
}

}  // namespace
}  // namespace pelmar::scanner
