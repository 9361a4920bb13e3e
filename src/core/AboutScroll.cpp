/*
 * Moves the strip up 20 twips per tick; tick 1114 passes -19080 and restarts at 3195.
 */
#include "core/AboutScroll.h"

#include <cmath>

namespace velocitor {

void AboutScroll::Tick() {
    top_ -= Step;
    if (top_ < LowestTop) {
        top_ = StartTop;
    }
}

int AboutScroll::TopPixels(double twipsPerPixel) const {
    return static_cast<int>(std::lround(top_ / twipsPerPixel));
}

} // namespace velocitor
