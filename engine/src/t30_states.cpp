/*
 * Maps each T.30 state of a call to its phase (idle, or A to E) and to a readable name through one
 * table. phaseOf and stateName look a state up there, and phaseName turns a phase into its label.
 */
#include "pelmar/engine/t30_states.h"

#include <array>
#include <utility>

namespace pelmar::engine {
namespace {

struct StateRow {
    T30State state;
    T30Phase phase;
    std::string_view name;
};

constexpr std::array<StateRow, 18> kStates{{
    {T30State::idle, T30Phase::idle, "idle"},
    {T30State::dialling, T30Phase::a, "dialling"},
    {T30State::answering, T30Phase::a, "answering"},
    {T30State::awaitingDis, T30Phase::b, "awaiting DIS"},
    {T30State::sendingDcs, T30Phase::b, "sending DCS"},
    {T30State::sendingTcf, T30Phase::b, "sending TCF"},
    {T30State::awaitingCfr, T30Phase::b, "awaiting CFR"},
    {T30State::sendingDis, T30Phase::b, "sending DIS"},
    {T30State::receivingTcf, T30Phase::b, "receiving TCF"},
    {T30State::sendingCfr, T30Phase::b, "sending CFR"},
    {T30State::sendingFtt, T30Phase::b, "sending FTT"},
    {T30State::sendingPage, T30Phase::c, "sending page"},
    {T30State::receivingPage, T30Phase::c, "receiving page"},
    {T30State::sendingPostPage, T30Phase::d, "sending post-page message"},
    {T30State::awaitingPostPage, T30Phase::d, "awaiting post-page message"},
    {T30State::sendingPostPageReply, T30Phase::d, "sending post-page reply"},
    {T30State::disconnecting, T30Phase::e, "disconnecting"},
    {T30State::callFinished, T30Phase::e, "call finished"},
}};

// A linear search over the table; a state with no row falls back to the first row, so it reports
// phase idle and name "idle".
const StateRow& rowOf(T30State state) {
    for (const StateRow& row : kStates)
        if (row.state == state)
            return row;
    return kStates[0];
}

}  // namespace

T30Phase phaseOf(T30State state) {
    return rowOf(state).phase;
}

std::string_view phaseName(T30Phase phase) {
    // Indexed by the phase value, so T30Phase must run idle, A, B, C, D, E.
    constexpr std::array<std::string_view, 6> kNames = {"idle", "A", "B", "C", "D", "E"};
    return kNames[static_cast<size_t>(phase)];
}

std::string_view stateName(T30State state) {
    return rowOf(state).name;
}

}  // namespace pelmar::engine
