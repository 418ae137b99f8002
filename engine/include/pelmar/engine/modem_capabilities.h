// What a modem says it can do, as a fax user asks it first: the service classes, the Class 1
// modulations and rates for sending and receiving, who made it and what it is, and the voice
// command set found by identification.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelmar::engine {

struct ModemCapabilities {
    std::vector<std::string> classes;  // "0", "1", "1.0", "2", "8" ... as the modem lists them
    std::vector<int> transmitRates;    // Class 1 modulation codes of AT+FTM=?
    std::vector<int> receiveRates;     // of AT+FRM=?
    std::string identification;        // ATI, cleaned
    std::string manufacturer;          // AT+FMI? where answered, else AT+GMI
    std::string model;                 // AT+FMM? where answered, else AT+GMM
};

// The information lines of a reply: without the echoed command, empty lines and the final
// OK; control bytes dropped; joined by "; ". Empty for a reply that ended in ERROR.
std::string informationText(std::string_view reply, bool endedWithOk);

// The elements of a +FCLASS=? list: "0,1,1.0,8" or "(0-2,8)" gives "0", "1", "1.0", "8"
// (a range its ends and what lies between).
std::vector<std::string> classElements(std::string_view reply);

// The modulations of Class 1 codes, one group per modulation in rising speed:
// "V.21 300, V.27 ter 2400/4800, V.29 7200/9600, V.17 7200–14400". Codes of one speed
// (long and short training) count once; unknown codes are left out.
std::string modulationText(const std::vector<int>& codes);

}  // namespace pelmar::engine
