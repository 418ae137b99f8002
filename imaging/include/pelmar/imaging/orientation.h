// The eight ways of looking at a page (quarter turns and mirror flips), as one transform each.
// A stored (rotation, mirror) pair means "flip by `mirror`, then turn `rotation` quarter turns
// clockwise"; mirror 1 flips left to right, 2 top to bottom, 3 both (a half turn). Several
// pairs name the same transform; compose, inverse and sameTransform work on the transforms.
#pragma once

#include <cstdint>

namespace pelmar::imaging {

struct Orientation {
    uint16_t rotation = 0;  // 0–3 quarter turns clockwise
    uint16_t mirror = 0;    // 0 none, 1 left–right, 2 top–bottom, 3 both

    bool isIdentity() const;
    // The pair with mirror 0 or 1 that names the same transform.
    Orientation canonical() const;
    // True when width and height trade places.
    bool swapsSides() const { return (canonical().rotation & 1) != 0; }
};

bool sameTransform(Orientation a, Orientation b);

// `second` applied after `first`.
Orientation compose(Orientation second, Orientation first);
Orientation inverse(Orientation o);

// The transform that takes an image shown in `from` to `to` (to ∘ from⁻¹).
inline Orientation difference(Orientation from, Orientation to) {
    return compose(to, inverse(from));
}

// The user's steps on the current orientation, keeping the pair as the user counts it: a turn
// adds quarter turns (direction 0 clockwise, 1 half, 2 counter-clockwise); a flip of the
// screen (direction 0 left–right, 1 top–bottom) toggles a mirror bit, the other one when the
// page lies on its side.
Orientation afterTurn(Orientation current, int direction);
Orientation afterFlip(Orientation current, int direction);

}  // namespace pelmar::imaging
