/*
 * Holds the rate rules of the called station: whether a rate asked for in DCS can be taken, given
 * the modem's best rate; the long-train and short-train forms of a rate code; its bit rate and
 * speed text; and the zero count that decides whether a training check was good.
 * countTrainingBytes feeds trainingIsGood, and both the speed text and the training test take the
 * rate through bitsPerSecondOf.
 */
#include "pelmar/engine/receive_rules.h"


#include <cstdio>

#include "pelmar/engine/dis_dcs.h"

namespace pelmar::engine {

// kRate2400 is accepted whatever the best rate. The plain rates need a best rate at least as high.
// The V.17 7200 and 9600 codes need the best rate to reach the plain code of the same speed.
// kRate14400 is accepted only when it is itself the best rate, and any other code is refused.
std::optional<int> acceptedRate(int dcsRate, int bestRate) {
    switch (dcsRate) {
        case kRate2400:
            return kRate2400;
        case kRate4800:
        case kRate7200:
        case kRate9600:
        case kRate12000:
            if (bestRate >= dcsRate)
                return dcsRate;
            return std::nullopt;
        case kRate7200V17:
            if (bestRate >= kRate7200)
                return dcsRate;
            return std::nullopt;
        case kRate9600V17:
            if (bestRate >= kRate9600)
                return dcsRate;
            return std::nullopt;
        case kRate14400:
            if (bestRate == kRate14400)
                return dcsRate;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// Lowers the four listed codes by one and returns every other code unchanged.
int longTrainRate(int rate) {
    switch (rate) {
        case 146:
        case 122:
        case 98:
        case 74:
            return rate - 1;
        default:
            return rate;
    }
}

int shortTrainRate(int rate) {
    switch (rate) {
        case kRate14400:
        case kRate12000:
        case kRate9600V17:
        case kRate7200V17:
            return rate + 1;
        default:
            return rate;
    }
}

// Passes the code through longTrainRate first, so the four lowered codes are looked up after
// lowering. Any code not listed counts as 2400.
int bitsPerSecondOf(int rate) {
    switch (longTrainRate(rate)) {
        case kRate14400:
            return 14400;
        case kRate12000:
            return 12000;
        case kRate9600:
        case kRate9600V17:
            return 9600;
        case kRate7200:
        case kRate7200V17:
            return 7200;
        case kRate4800:
            return 4800;
        default:
            return 2400;
    }
}

std::string receivedSpeedText(int rate) {
    return std::to_string(bitsPerSecondOf(rate)) + " BPS";
}

TrainingBytes countTrainingBytes(std::string_view unshielded) {
    TrainingBytes counted;
    counted.bytes = unshielded.size();
    for (char byte : unshielded)
        if (byte == 0)
            ++counted.zeros;
    return counted;
}

// Both tests must pass. First, the zeros must last kTrainingZeroSeconds at the rate's byte rate;
// second, they must make up at least kTrainingZeroShare of all bytes. At 9600 bit/s, 1200 zero
// bytes make one second.
bool trainingIsGood(const TrainingBytes& counted, int rate) {
    double bytesPerSecond = bitsPerSecondOf(rate) / 8.0;
    if (static_cast<double>(counted.zeros) < kTrainingZeroSeconds * bytesPerSecond)
        return false;
    return static_cast<double>(counted.zeros) >=
           kTrainingZeroShare * static_cast<double>(counted.bytes);
}

}  // namespace pelmar::engine
