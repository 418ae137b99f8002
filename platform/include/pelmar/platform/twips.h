// Window positions are stored in twips (1/1440 inch); screens count pixels.
#pragma once

namespace pelmar {

inline int twipsToPixels(int twips, double dotsPerInch) {
    return static_cast<int>(twips * dotsPerInch / 1440.0 + (twips >= 0 ? 0.5 : -0.5));
}

inline int pixelsToTwips(int pixels, double dotsPerInch) {
    if (dotsPerInch <= 0) return 0;
    return static_cast<int>(pixels * 1440.0 / dotsPerInch + (pixels >= 0 ? 0.5 : -0.5));
}

}  // namespace pelmar
