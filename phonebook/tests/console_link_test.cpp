// Handing an entry to the console over a real channel server, or on a started console's
// command line; and the phone book's own server answering only "AddItem".
#include "pelmar/phonebook/console_link.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "pelmar/platform/command_channel.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::phonebook {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;

// Five fields, each closed by a backslash: name, position, organisation, speed and the dialled
// number, as dialPayload lays them out.
constexpr std::string_view kPayload = "Smith\\No data\\Acme Ltd\\Auto\\+7 495 1234567\\";

TEST(ConsoleLink, RunningConsoleGetsTheDialLine) {
    TempFolder install;
    std::string error;
    // The socket comes from the install folder and the two names, so handOverToConsole finds the
    // same one from install.path().
    auto socket = commandSocketPath(install.path(), "pelmar", "PELMAR", &error);
    ASSERT_TRUE(socket) << error;
    std::vector<std::string> received;
    auto server = CommandServer::listen(
        *socket,
        [&](std::string_view command) {
            received.emplace_back(command);
            return commandOk();
        },
        &error);
    ASSERT_TRUE(server) << error;
    // The hand-over waits for a reply that only this thread's server loop can give, so it runs on
    // another thread while this loop pumps the server in 20 ms slices until it returns.
    auto sent = std::async(std::launch::async, [&] {
        return handOverToConsole(install.path(), kPayload, {"/nonexistent/pelmar"});
    });
    while (sent.wait_for(0ms) != std::future_status::ready)
        server->processFor(20ms);
    HandOver result = sent.get();
    EXPECT_TRUE(result.done) << result.error;
    // The console command is a path that does not exist, so a done result without a start can only
    // have come over the channel.
    EXPECT_FALSE(result.started);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], "Dial " + std::string(kPayload));
}

TEST(ConsoleLink, ConsoleNotRunningIsStartedWithThePayloadAsOneArgument) {
    TempFolder install;
    std::filesystem::path out = install / "args.txt";
    // No server listens here, so the console is started: sh takes the output path as $0 and writes
    // each further argument on its own line.
    HandOver result =
        handOverToConsole(install.path(), kPayload,
                          {"/bin/sh", "-c", "printf '%s\\n' \"$@\" > \"$0\"", out.string()});
    ASSERT_TRUE(result.done) << result.error;
    EXPECT_TRUE(result.started);
    // The started process runs on its own, so the file is polled up to 200 times, 10 ms apart.
    for (int i = 0;
         i < 200 && !(std::filesystem::exists(out) && std::filesystem::file_size(out) > 0); ++i)
        std::this_thread::sleep_for(10ms);
    // Exactly two arguments: "/Dial", then the whole payload, with its spaces and backslashes, as
    // one.
    EXPECT_EQ(testing::readFile(out), "/Dial\n" + std::string(kPayload) + "\n");

    // A command that cannot be started leaves done false and gives a reason.
    HandOver failed = handOverToConsole(install.path(), kPayload, {"/nonexistent/pelmar"});
    EXPECT_FALSE(failed.done);
    EXPECT_FALSE(failed.error.empty());
}

TEST(ConsoleLink, PhoneBookServerTakesOnlyAddItem) {
    std::vector<AddItem> added;
    auto add = [&](const AddItem& item) { added.push_back(item); };
    EXPECT_TRUE(isOkReply(answerPhoneBookCommand("AddItem 5551234 (Smith)", true, add)));
    // A Dial line or an empty command gets a reply that is not OK and never reaches the callback;
    // only the AddItem line adds an item, with number and name split apart.
    EXPECT_FALSE(isOkReply(answerPhoneBookCommand("Dial x\\y\\", true, add)));
    EXPECT_FALSE(isOkReply(answerPhoneBookCommand("", true, add)));
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], (AddItem{"5551234", "Smith"}));
}

}  // namespace
}  // namespace pelmar::phonebook
