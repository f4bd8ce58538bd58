// Whether a job on the keyboard's worker raises the busy indicator while it waits and runs.
#pragma once

namespace brindle {

enum class Busy {
    Quiet, // short or unseen work: nothing shows
    Show,  // work the user waits for: the indicator animates and changing clicks are not taken
};

} // namespace brindle
