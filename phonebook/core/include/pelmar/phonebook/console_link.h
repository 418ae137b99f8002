// The phone book's two ends of the command channel: handing an entry to the console ("Dial"),
// and its own server, which takes only "AddItem" from the console.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pelmar/phonebook/hand_over.h"

namespace pelmar::phonebook {

inline constexpr std::string_view kConsoleApplication = "pelmar";
inline constexpr std::string_view kConsoleTopic = "PELMAR";
inline constexpr std::string_view kPhoneBookApplication = "lindex";
inline constexpr std::string_view kPhoneBookTopic = "PMLINDEX";

struct HandOver {
    bool done = false;
    bool started = false;  // the console was not running and was started with the payload
    std::string error;
};

// Sends "Dial " + payload to the running console (which raises itself); when no console
// serves its channel, starts `consoleCommand` (the console's program and any first
// arguments) with "/Dial" and the payload as one more argument, by argument list.
HandOver handOverToConsole(const std::filesystem::path& installFolder, std::string_view payload,
                           std::vector<std::string> consoleCommand,
                           std::chrono::milliseconds deadline = std::chrono::seconds(3));

// The phone book's answer to one channel command: "AddItem ..." is handed to `add` and
// answered OK; anything else is refused.
std::string answerPhoneBookCommand(std::string_view command, bool english,
                                   const std::function<void(const AddItem&)>& add);

}  // namespace pelmar::phonebook
