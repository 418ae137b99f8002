/*
 * Hands a dial request to the console program and answers phone-book commands sent to it.
 * handOverToConsole first tries the console's command channel and, only when no program serves
 * that channel, starts the console with "/Dial" and the payload on its command line.
 * answerPhoneBookCommand accepts only AddItem and passes the parsed item to the caller's callback.
 */
#include "pelmar/phonebook/console_link.h"

#include <optional>

#include "pelmar/platform/app_launch.h"
#include "pelmar/platform/command_channel.h"
#include "pelmar/platform/command_client.h"

namespace pelmar::phonebook {

HandOver handOverToConsole(const std::filesystem::path& installFolder, std::string_view payload,
                           std::vector<std::string> consoleCommand,
                           std::chrono::milliseconds deadline) {
    HandOver result;
    std::optional<std::filesystem::path> socket =
        commandSocketPath(installFolder, kConsoleApplication, kConsoleTopic, &result.error);
    if (!socket)
        return result;
    if (isChannelServed(*socket)) {
        std::optional<std::string> reply =
            sendCommand(*socket, "Dial " + std::string(payload), deadline, &result.error);
        if (!reply)
            return result;
        // A refusal becomes the error text: the reply with its first six characters dropped when
        // it is longer than six, otherwise the whole reply.
        if (!isOkReply(*reply)) {
            result.error = reply->size() > 6 ? reply->substr(6) : *reply;
            return result;
        }
        result.done = true;
        return result;
    }
    if (consoleCommand.empty()) {
        result.error = "no console program";
        return result;
    }
    consoleCommand.push_back("/Dial");
    consoleCommand.emplace_back(payload);
    // done and started are both set from whether the launch succeeded; nothing here confirms that
    // the dial itself happened.
    std::optional<LaunchedApp> started =
        launchApp(consoleCommand, std::chrono::milliseconds(0), &result.error);
    result.done = result.started = started.has_value();
    return result;
}

std::string answerPhoneBookCommand(std::string_view command, bool english,
                                   const std::function<void(const AddItem&)>& add) {
    std::optional<AddItem> item = parseAddItem(command, english);
    if (!item)
        return commandError("only AddItem is taken");
    add(*item);
    return commandOk();
}

}  // namespace pelmar::phonebook
