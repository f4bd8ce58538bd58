// The lighting panel's operations of the keyboard session.
#include "core/device/KeyboardSession.h"

namespace brindle {

KeyboardResult KeyboardSession::WriteLightingFields(int profile,
                                                    std::span<const LightingWrite> writes) {
    if (profile < 0 || profile >= kProfileCount)
        return KeyboardResult::BadProfile;
    for (const LightingWrite& w : writes)
        if (w.offset < 0 || w.bytes.empty() ||
            w.offset + w.bytes.size() > size_t(kLightingBlockSize))
            return KeyboardResult::Failed; // outside the block: nothing is sent
    return Transfer([&] {
        for (const LightingWrite& w : writes) {
            const KeyboardResult r = ToKeyboardResult(protocol_->WriteLightingArea(
                w.bytes.data(), static_cast<int>(w.bytes.size()),
                profile * static_cast<int>(kLightingBlockSize) + w.offset));
            if (!Succeeded(r))
                return r;
        }
        return KeyboardResult::Success;
    });
}

KeyboardResult KeyboardSession::SendKeyColours(int profile, int firstKey,
                                               std::span<const uint8_t> colours) {
    if (profile < 0 || profile >= kProfileCount)
        return KeyboardResult::BadProfile;
    return Transfer([&] { return WriteKeyColours(profile, firstKey, colours); });
}

} // namespace brindle
