// Bringing a rendered page to the fax width of 1728 pixels without changing its scale where
// that is possible: a narrower page (A4) keeps its left edge and gets white on the right, a
// slightly wider one (Letter) loses only blank columns on the right, and a page with ink beyond
// the fax width (landscape, large formats) is scaled down to fit.
#pragma once

#include "pelmar/imaging/page_image.h"

namespace pelmar::console {

imaging::PageImage fitToFaxWidth(imaging::PageImage page);

}  // namespace pelmar::console
