/*
 * Chooses a fax transmit rate from the receiver bits of a DIS and the local best rate, steps a
 * rate down after a failure, and turns rate codes into bit rates, display text and byte counts.
 * bitsPerSecond accepts more than one code for most speeds, so pageDataRate's substitute codes
 * give the same speed as the rate they stand for. scanTimeForDis and minimumLineBytes work
 * together: the milliseconds from the first feed the second.
 */
#include "pelmar/engine/transmit_tables.h"

namespace pelmar::engine {
namespace {

// What a DIS offers, by its receiver bits (octet 2 & 0x3E). Bits 11-14 of 1,1,0,1 offer
// V.27 ter, V.29 and V.17; stations built to earlier editions of T.30 send 1,1,1,1 for the
// same (with V.33), so both are taken as a V.17 offer.
bool offersV17(uint8_t bits) {
    return bits == 0x2E || bits == 0x3E;
}
// V.29 counts as offered for 0x06, 0x0E, 0x1E or any V.17 offer, so the offers nest: whatever
// offers V.17 also offers V.29.
bool offersV29(uint8_t bits) {
    return bits == 0x06 || offersV17(bits) || bits == 0x1E || bits == 0x0E;
}
// Likewise 0x02, 0x0A or any V.29 offer counts as a V.27 ter offer.
bool offersV27(uint8_t bits) {
    return bits == 0x02 || bits == 0x0A || offersV29(bits);
}

}  // namespace

// Tries the fastest speed first and takes the first one that is both offered and allowed by
// bestRate. V.17 is used only when bestRate is exactly 14400 or 12000. A bit pattern matching no
// offer gives 2400.
int rateForDis(uint8_t rateBits, int bestRate) {
    if (offersV17(rateBits) && bestRate == kRate14400)
        return kRate14400;
    if (offersV17(rateBits) && bestRate == kRate12000)
        return kRate12000;
    if (offersV29(rateBits) && bestRate >= kRate9600)
        return kRate9600;
    if (offersV29(rateBits) && bestRate >= kRate7200)
        return kRate7200;
    if (offersV27(rateBits) && bestRate >= kRate4800)
        return kRate4800;
    return kRate2400;
}

// Steps one rate down. 4800, 2400 and any unknown code all give 2400, so repeated fallback settles
// there.
int fallbackRate(int rate) {
    switch (rate) {
        case kRate14400:
            return kRate12000;
        case kRate12000:
            return kRate9600;
        case kRate9600:
            return kRate7200;
        case kRate7200:
            return kRate4800;
        default:
            return kRate2400;
    }
}

int bitsPerSecond(int rate) {
    switch (rate) {
        case 145:
        case 146:
            return 14400;
        case 121:
        case 122:
            return 12000;
        case 96:
        case 97:
        case 98:
            return 9600;
        case 72:
        case 73:
        case 74:
            return 7200;
        case 48:
            return 4800;
        case 24:
            return 2400;
        default:
            return 0;
    }
}

// An unknown code gives "0 BPS".
std::string speedText(int rate) {
    return std::to_string(bitsPerSecond(rate)) + " BPS";
}

// Only the two V.17 codes are swapped; every other code passes through unchanged.
int pageDataRate(int rate) {
    if (rate == kRate14400)
        return 146;
    if (rate == kRate12000)
        return 122;
    return rate;
}

// Only bits 0x70 count. 0x70 gives a zero scan time, so minimumLineBytes then gives 0 for every
// rate.
ScanTime scanTimeForDis(uint8_t scanTimeBits) {
    switch (scanTimeBits & 0x70) {
        case 0x70:
            return {kScanTime0, 0};
        case 0x20:
        case 0x60:
            return {kScanTime10, 10};
        case 0x40:
        case 0x50:
            return {kScanTime40, 40};
        case 0x10:
            return {kScanTime5, 5};
        default:  // 0x00, 0x30
            return {kScanTime20, 20};
    }
}

// Rounds the bits in one scan line up to whole bytes, then up to an even count. For example, 5 ms
// at 7200 bit/s is 36000/8000 = 4.5, so 5 bytes, padded to 6. An unknown rate gives 0.
int minimumLineBytes(int scanMilliseconds, int rate) {
    long bits = static_cast<long>(scanMilliseconds) * bitsPerSecond(rate);
    long bytes = (bits + 7999) / 8000;
    return static_cast<int>((bytes + 1) / 2 * 2);
}

// The byte count of 1.5 s of data, since bps × 1.5 / 8 = bps × 3 / 16; 9600 bit/s gives 1800.
int trainingCheckBytes(int rate) {
    return bitsPerSecond(rate) * 3 / 16;
}

}  // namespace pelmar::engine
