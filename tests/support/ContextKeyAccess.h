// The key assignment dialog's access to a bare live context, for dialog tests without a keyboard:
// the same core reads and edit the keyboard session runs, under the context's lock, on the page
// `activePage` names when called.
#pragma once

#include <functional>
#include <mutex>

#include "core/config/ConfigContext.h"
#include "core/config/KeyEdit.h"
#include "gui/dialogs/CompositeParts.h"

namespace brindle::testing {

// `live` must outlive the access.
inline CompositeKeyAccess ContextKeyAccess(
    ConfigContext& live, std::function<int()> activePage = [] { return 0; }) {
    ConfigContext* c = &live;
    CompositeKeyAccess access;
    access.read = [c, activePage](int layer, int entryIndex) {
        std::lock_guard<std::mutex> guard(c->lock);
        return ReadKeyEditStart(*c, activePage(), layer, entryIndex);
    };
    access.macros = [c] {
        std::lock_guard<std::mutex> guard(c->lock);
        return c->macros;
    };
    access.macroPlayed = [c, activePage](std::uint16_t macroId) {
        std::lock_guard<std::mutex> guard(c->lock);
        return MacroPlayedByKeys(*c, activePage(), macroId);
    };
    access.apply = [c, activePage](const KeyEdit& edit) {
        std::lock_guard<std::mutex> guard(c->lock);
        return ApplyKeyEdit(*c, activePage(), edit);
    };
    return access;
}

} // namespace brindle::testing
