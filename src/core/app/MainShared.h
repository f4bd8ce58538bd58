// The process-wide record shared by the start-up, the main window and the keyboard view. Every
// field is a single 32-bit value read and written without a lock, from any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace brindle {

struct MainShared {
    std::atomic<int32_t> leftArrowShown{0};  // 0/1: redraw the left arrow when its flip paints
    std::atomic<int32_t> rightArrowShown{0}; // 0/1: the same for the right arrow
    std::atomic<int32_t> autoShowDone{0};    // 1: do not pop up on the first keyboard detection
    std::atomic<int32_t> colourKeysMode{0};  // 0: a key click assigns, 1: it toggles the light flag
};

// The one record of the running program. Code that can take a MainShared& should; this exists for
// the places that are reached without one (the program's entry and its window).
MainShared& ProcessMainShared();

} // namespace brindle
