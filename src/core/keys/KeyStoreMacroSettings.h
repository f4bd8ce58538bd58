// The macro settings kept in a key store: the application's "PROFILES" key holds them as values
// of its own (the section the settings name is the key itself).
#pragma once

#include "core/keys/MacroSettingStore.h"
#include "core/platform/KeyStore.h"

namespace brindle {

class KeyStoreMacroSettings : public MacroSettingStore {
public:
    // `store` must outlive this object.
    explicit KeyStoreMacroSettings(KeyStore& store) : store_(store) {}
    std::u16string ReadString(std::u16string_view, std::u16string_view name,
                              std::u16string_view fallback) override {
        return store_.ReadString(name).value_or(std::u16string(fallback));
    }
    bool WriteString(std::u16string_view, std::u16string_view name,
                     std::u16string_view value) override {
        return store_.WriteString(name, value);
    }

private:
    KeyStore& store_;
};

} // namespace brindle
