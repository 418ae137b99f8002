// ITU-T G.711 A-law and µ-law companding on 16-bit linear values, and the direct A-law ↔ µ-law
// conversion tables of the recommendation (which differ from decoding and re-encoding).
#pragma once

#include <cstdint>

namespace pelmar::voice {

uint8_t linearToALaw(int16_t linear);
int16_t aLawToLinear(uint8_t code);
uint8_t linearToMuLaw(int16_t linear);
int16_t muLawToLinear(uint8_t code);

uint8_t aLawToMuLaw(uint8_t code);
uint8_t muLawToALaw(uint8_t code);

}  // namespace pelmar::voice
