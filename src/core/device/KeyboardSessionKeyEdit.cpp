// The key assignment dialog's operations of the keyboard session: its reads of the live context and
// the one edit its Apply makes, each under the live lock.
#include "core/device/KeyboardSession.h"

namespace brindle {

KeyEditStart KeyboardSession::ReadKeyForEdit(int layer, int entryIndex) {
    std::lock_guard<std::mutex> guard(contexts_.live.lock);
    return ReadKeyEditStart(contexts_.live, ActivePage(), layer, entryIndex);
}

MacroList KeyboardSession::LiveMacros() {
    std::lock_guard<std::mutex> guard(contexts_.live.lock);
    return contexts_.live.macros;
}

bool KeyboardSession::MacroPlayedByKeys(std::uint16_t macroId) {
    std::lock_guard<std::mutex> guard(contexts_.live.lock);
    return brindle::MacroPlayedByKeys(contexts_.live, ActivePage(), macroId);
}

std::optional<MacroList> KeyboardSession::EditKey(const KeyEdit& edit) {
    std::optional<MacroList> committed;
    {
        std::lock_guard<std::mutex> guard(contexts_.live.lock);
        committed = ApplyKeyEdit(contexts_.live, ActivePage(), edit);
    }
    // Told after the lock is released: the event's handler may wait for the GUI thread.
    if (committed)
        MarkChanged();
    return committed;
}

} // namespace brindle
