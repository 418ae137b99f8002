// The transmitter's tables: the rate chosen from a remote DIS, the step down after a failed
// training, the minimum scan line time, and the sizes that follow from a rate.
#pragma once

#include <cstdint>
#include <string>

#include "pelmar/engine/dis_dcs.h"

namespace pelmar::engine {

// The rate the transmitter uses against a DIS offering `rateBits` (octet 2 & 0x3E), with
// `bestRate` the best rate after the modem's and the settings' limits.
int rateForDis(uint8_t rateBits, int bestRate);

// The next rate down after FTT; 2400 stays 2400.
int fallbackRate(int rate);

// Bits per second of a rate code (short-train codes included); 0 for an unknown code.
int bitsPerSecond(int rate);

// "14400 BPS" ...
std::string speedText(int rate);

// The short-train code used for pages after a training at 14400 or 12000.
int pageDataRate(int rate);

// The scan line time the DIS asks for (octet 3 & 0x70): the DCS bits 21-23 and the time.
struct ScanTime {
    uint8_t dcsBits = kScanTime0;
    int milliseconds = 0;
};
ScanTime scanTimeForDis(uint8_t scanTimeBits);

// The fewest bytes a coded line may take so that it lasts the scan time at the rate used
// (rounded up to whole 16-bit words, the coder's unit).
int minimumLineBytes(int scanMilliseconds, int rate);

// Zero bytes of the training check: 1.5 s at the rate.
int trainingCheckBytes(int rate);

}  // namespace pelmar::engine
