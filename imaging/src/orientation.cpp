#include "pelmar/imaging/orientation.h"

namespace pelmar::imaging {
namespace {

// A flip (mirror 1 or 2) reverses the sense of a turn moved across it; none or a half turn
// (mirror 0 or 3) commutes with every turn.
bool isReflection(uint16_t mirror) {
    return mirror == 1 || mirror == 2;
}

}  // namespace

Orientation Orientation::canonical() const {
    uint16_t r = rotation & 3;
    uint16_t m = mirror & 3;
    if (m >= 2) {  // top–bottom is a half turn after left–right; both is a half turn
        r = (r + 2) & 3;
        m ^= 3;
    }
    return {r, m};
}

bool Orientation::isIdentity() const {
    Orientation c = canonical();
    return c.rotation == 0 && c.mirror == 0;
}

bool sameTransform(Orientation a, Orientation b) {
    Orientation ca = a.canonical();
    Orientation cb = b.canonical();
    return ca.rotation == cb.rotation && ca.mirror == cb.mirror;
}

Orientation compose(Orientation second, Orientation first) {
    // R^b M_b R^a M_a = R^(b ± a) M_b M_a: moving R^a left across M_b reverses it when M_b is a
    // reflection; the two flips combine bit by bit.
    const int a = first.rotation & 3;
    const int turned = isReflection(second.mirror & 3) ? -a : a;
    return {static_cast<uint16_t>((second.rotation + turned + 8) & 3),
            static_cast<uint16_t>((second.mirror ^ first.mirror) & 3)};
}

Orientation inverse(Orientation o) {
    // (R^r M)⁻¹ = M R^-r = R^(∓r) M.
    const int r = o.rotation & 3;
    const int turned = isReflection(o.mirror & 3) ? r : -r;
    return {static_cast<uint16_t>((turned + 4) & 3), static_cast<uint16_t>(o.mirror & 3)};
}

Orientation afterTurn(Orientation current, int direction) {
    const int quarter = direction == 0 ? 1 : direction == 1 ? 2 : 3;
    return {static_cast<uint16_t>((current.rotation + quarter) & 3),
            static_cast<uint16_t>(current.mirror & 3)};
}

Orientation afterFlip(Orientation current, int direction) {
    // F R^r = R^r F', where F' is F itself for an upright page and the other flip when the page
    // lies on its side; so the rotation stays and F' joins the flips.
    uint16_t bit = direction == 0 ? 1 : 2;
    if (current.rotation & 1)
        bit ^= 3;
    return {static_cast<uint16_t>(current.rotation & 3),
            static_cast<uint16_t>((current.mirror ^ bit) & 3)};
}

}  // namespace pelmar::imaging
