/*
 * Wraps another KeyboardMemory and keeps a copy of the last whole key tables and macro area read
 * through it, each with a flag that says whether the copy still matches the keyboard. Reads go to
 * the wrapped keyboard first; only a read that returns 1 updates the copy and sets its flag.
 * Writes clear their part's flag before they are forwarded. Known hands out a copy only while all
 * four flags are set, and Forget clears the flags but leaves the old bytes in place. The mutex
 * guards the copy and the flags; keyboard calls are made outside it.
 */
#include "core/config/RememberedKeyboard.h"

#include <algorithm>

#include "core/keys/MacroBlock.h"

namespace brindle {

std::optional<KeyboardContents> RememberedKeyboard::Known() const {
    std::lock_guard<std::mutex> guard(lock_);
    if (!areaKnown_ ||
        !std::all_of(tableKnown_.begin(), tableKnown_.end(), [](bool k) { return k; }))
        return std::nullopt;
    return contents_;
}

void RememberedKeyboard::Forget() {
    std::lock_guard<std::mutex> guard(lock_);
    tableKnown_ = {};
    areaKnown_ = false;
}

// Profiles outside 0-2 are passed through but never cached.
int RememberedKeyboard::ReadKeyTable(DeviceKeyTable& out, int profile) {
    const int result = keyboard_.ReadKeyTable(out, profile);
    if (result == 1 && profile >= 0 && profile < 3) {
        std::lock_guard<std::mutex> guard(lock_);
        contents_.tables[static_cast<std::size_t>(profile)] = out;
        tableKnown_[static_cast<std::size_t>(profile)] = true;
    }
    return result;
}

// The flag is cleared before the write, so a write that fails or stops part way never leaves the
// old table marked as known.
int RememberedKeyboard::WriteKeyTable(const DeviceKeyTable& table, int profile) {
    if (profile >= 0 && profile < 3) {
        std::lock_guard<std::mutex> guard(lock_);
        tableKnown_[static_cast<std::size_t>(profile)] = false;
    }
    return keyboard_.WriteKeyTable(table, profile);
}

int RememberedKeyboard::ReadMacroArea(std::uint8_t* out, std::size_t count) {
    const int result = keyboard_.ReadMacroArea(out, count);
    if (result != 1 || count < kMacroBlockHeaderSize)
        return result;
    // Whole when the read reached the size in the block's header (cut to the keyboard's memory,
    // as a read of the block is); without the magic the area holds no block and its header says
    // all there is.
    std::size_t whole = kMacroBlockHeaderSize;
    // Only a block with the magic says its own size; bytes 2-3 hold it, low byte first, and it is
    // never taken below the header size.
    if (out[0] == 0xAA && out[1] == 0x55) {
        whole = std::max<std::size_t>(out[2] | (out[3] << 8), kMacroBlockHeaderSize);
        // A capacity of 0 is treated as unknown, and no cut is made. For example, a header that
        // says 512 on a keyboard with capacity 300 makes whole 300.
        if (const std::size_t capacity = keyboard_.MacroCapacity(); capacity != 0)
            whole = std::max(std::min(whole, capacity), kMacroBlockHeaderSize);
    }
    // A buffer shorter than the whole block leaves the area unknown rather than caching part of
    // it.
    if (count < whole)
        return result;
    std::lock_guard<std::mutex> guard(lock_);
    // Only the whole block is kept, not whatever the caller's buffer holds past it.
    contents_.macroArea.assign(out, out + whole);
    areaKnown_ = true;
    return result;
}

int RememberedKeyboard::WriteMacroArea(const std::uint8_t* data, std::size_t count) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        areaKnown_ = false;
    }
    return keyboard_.WriteMacroArea(data, count);
}

} // namespace brindle
