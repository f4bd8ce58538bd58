// Opens the key assignment dialog for a click of the keyboard view: gathers what the dialog works
// on from the window's key view host and runs it modally. The main window sets the view's
// openAssignment to call it.
#pragma once

#include <atomic>
#include <functional>

#include "core/lang/TextLookup.h"

namespace brindle {

class KeyViewHost;

struct CompositeLaunchHooks {
    std::function<void()> refreshKeys;         // the key buttons and tooltips show the live image
    std::function<void()> openHelp;            // F1
    std::function<void(int code)> exitProcess; // a skin picture is missing
};

// Runs the dialog for (layer, key code or extra-key entry, control id) as the view hands them
// over; key code -1 opens the macro editor alone (no key). A key the keyboard cannot hold (see
// KeyboardCanHold) is refused with its reason instead. Does nothing without a keyboard session.
// Returns when the dialog has closed.
void RunCompositeDialog(KeyViewHost& host, int layer, int keyCode, int controlId,
                        const CompositeLaunchHooks& hooks);

// How many key assignment dialogs are open; profile switches wait while one is.
int OpenCompositeDialogs();

// Closes an open key assignment dialog as if cancelled (the keyboard left).
void CancelCompositeDialog();

// Re-captions an open key assignment dialog in another language (chosen from the tray menu while
// it is open); nothing when none is open.
void ApplyLanguageToCompositeDialog(const TextLookup& lookup);

} // namespace brindle
