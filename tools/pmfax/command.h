// One pmfax sub-command: its name, a line of help, and the function that runs it.
#pragma once

#include <string>
#include <vector>

namespace pmfax {

struct Command {
    const char* name;
    const char* usage;         // arguments and one line of help
    const char* usageRussian;  // the same in Russian
    int (*run)(const std::vector<std::string>& args);
};

// Every command, in the order "pmfax help" lists them.
const std::vector<Command>& commands();

// The commands themselves, one file each.
int runSetup(const std::vector<std::string>& args);
int runInfo(const std::vector<std::string>& args);
int runSend(const std::vector<std::string>& args);
int runConvert(const std::vector<std::string>& args);
int runWavConvert(const std::vector<std::string>& args);
int runReceive(const std::vector<std::string>& args);
int runJournal(const std::vector<std::string>& args);
int runMessages(const std::vector<std::string>& args);
int runAnswer(const std::vector<std::string>& args);
int runVoiceCapture(const std::vector<std::string>& args);
int runTone(const std::vector<std::string>& args);
int runPlay(const std::vector<std::string>& args);
int runRecord(const std::vector<std::string>& args);
int runCallerNumber(const std::vector<std::string>& args);
int runMail(const std::vector<std::string>& args);
int runMailCheck(const std::vector<std::string>& args);
int runMailFetch(const std::vector<std::string>& args);
int runMailSend(const std::vector<std::string>& args);
int runMailPassword(const std::vector<std::string>& args);
int runPhonebook(const std::vector<std::string>& args);
int runPrinter(const std::vector<std::string>& args);
int runDeliver(const std::vector<std::string>& args);
int runQueue(const std::vector<std::string>& args);

}  // namespace pmfax
