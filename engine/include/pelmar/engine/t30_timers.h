// The T.30 timers the engine keeps, each with what the Recommendation says of it. Backstops
// of our own (reads of one reply, a modem's result) are named where they are used.
#pragma once

#include <chrono>

namespace pelmar::engine::t30 {

// T1, 35 ± 5 s: how long the two stations keep trying to identify each other. The calling
// station gives up when no valid DIS has come within T1 of the call's connection; the called
// station when no valid command has come within T1 of its answer.
inline constexpr std::chrono::milliseconds kT1{35000};

// T2, 6 ± 1 s: how long a station waits for a command: the called station for the post-page
// message after page data, either station after a response it sent.
inline constexpr std::chrono::milliseconds kT2{6000};

// T3, 10 ± 5 s: how long a station alerts its operator after a procedure interrupt before it
// goes on. The engine answers no procedure interrupt with an operator, so T3 is never run.
inline constexpr std::chrono::milliseconds kT3{10000};

// T4, 3 s ± 15 % (4.5 s for a manually operated station): how long a station waits for the
// response to a command before it repeats the command.
inline constexpr std::chrono::milliseconds kT4{3000};

// T5, 60 ± 5 s: with error correction, how long a transmitter keeps asking a receiver that
// answers RNR. The engine sends without error correction, so T5 is never run.
inline constexpr std::chrono::milliseconds kT5{60000};

// A command that brings no valid response is repeated up to three times; then the station
// disconnects.
inline constexpr int kCommandRepeats = 3;

}  // namespace pelmar::engine::t30
