// KeyboardMemory that remembers what it saw: every whole key table and every whole macro block
// read through it is what the keyboard held at that moment. A write makes the part it went to
// unknown until it is read again (a write reads back what it wrote, so after a good write the
// keyboard's contents are known again without extra traffic). The history of keyboard writes
// saves these contents before the next write.
#pragma once

#include <array>
#include <mutex>
#include <optional>

#include "core/config/KeyboardMemory.h"
#include "core/config/WriteHistory.h"

namespace brindle {

class RememberedKeyboard : public KeyboardMemory {
public:
    explicit RememberedKeyboard(KeyboardMemory& keyboard) : keyboard_(keyboard) {}

    // The three key tables and the macro area, when every one of them is known.
    std::optional<KeyboardContents> Known() const;
    // Forgets everything (the keyboard left, or another one came).
    void Forget();

    int ActiveProfile() override { return keyboard_.ActiveProfile(); }
    std::size_t MacroCapacity() override { return keyboard_.MacroCapacity(); }
    int BeginTransfer() override { return keyboard_.BeginTransfer(); }
    int EndTransfer() override { return keyboard_.EndTransfer(); }
    int ReadKeyTable(DeviceKeyTable& out, int profile) override;
    int WriteKeyTable(const DeviceKeyTable& table, int profile) override;
    int ReadMacroArea(std::uint8_t* out, std::size_t count) override;
    int WriteMacroArea(const std::uint8_t* data, std::size_t count) override;

private:
    KeyboardMemory& keyboard_;
    mutable std::mutex lock_;
    KeyboardContents contents_;
    std::array<bool, 3> tableKnown_{};
    bool areaKnown_ = false;
};

} // namespace brindle
