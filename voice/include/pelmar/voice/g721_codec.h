// ITU-T G.721 ADPCM at 32 kbit/s (the same coder as G.726 at 32 kbit/s): 4-bit codes, with the
// synchronous coding adjustment when the decoder feeds an A-law or µ-law path.
#pragma once

#include <array>
#include <cstdint>

namespace pelmar::voice {

// The adaptive predictor and quantiser state shared by the encoder and the decoder.
class G721State {
  public:
    // One sample's prediction: the signal estimate and the zero-section estimate.
    struct Prediction {
        int signalEstimate;  // SE, 15-bit
        int zeroEstimate;    // SEZ, 15-bit
    };
    struct Difference {
        bool negative;
        int magnitude;
    };

    Prediction predict() const;
    int scaleFactor() const;  // Y
    // Quantises a difference signal to a 4-bit code.
    static int quantize(int difference, int scale);
    static Difference reconstruct(int code, int scale);
    // Runs the adaptation for one code; returns the reconstructed signal SR (14-bit range).
    int adapt(int code, int scale, const Prediction& prediction);

  private:
    void updateCoefficients(const Difference& dq, int poleDifference, bool transition);
    void updateSpeedControl(int code, int scale, bool transition);

    int yu_ = 544;                                               // fast (unlocked) scale factor
    int yl_ = 34816;                                             // slow (locked) scale factor
    int dms_ = 0;                                                // short-term average of F(I)
    int dml_ = 0;                                                // long-term average of F(I)
    int ap_ = 0;                                                 // speed control
    std::array<int, 2> a_{};                                     // pole coefficients
    std::array<int, 6> b_{};                                     // zero coefficients
    std::array<int, 6> dq_{0x20, 0x20, 0x20, 0x20, 0x20, 0x20};  // past differences, float form
    std::array<int, 2> sr_{0x20, 0x20};                          // past signal, float form
    std::array<int, 2> pk_{};  // past signs of difference + zero estimate
    bool toneDetected_ = false;
};

class G721Encoder {
  public:
    uint8_t encodeLinear(int16_t sample);  // 16-bit linear
    uint8_t encodeALaw(uint8_t code);
    uint8_t encodeMuLaw(uint8_t code);

  private:
    uint8_t encode14(int sample14);
    G721State state_;
};

class G721Decoder {
  public:
    int16_t decodeLinear(uint8_t code);
    // Decoded into A-law or µ-law with the synchronous coding adjustment, so that a following
    // encoder reproduces the same codes.
    uint8_t decodeALaw(uint8_t code);
    uint8_t decodeMuLaw(uint8_t code);

  private:
    struct Output {
        int signal;  // SR
        int scale;
        G721State::Prediction prediction;
    };
    Output decode(uint8_t code);
    G721State state_;
};

}  // namespace pelmar::voice
