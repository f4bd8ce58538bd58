// What the keyboard view needs of the window it sits in: its buttons and pictures, the skin that
// places them, the texts, the keyboard session, and two requests (enable Apply, run Apply).
#pragma once

#include "core/app/MainShared.h"
#include "core/config/WriteHistory.h"
#include "core/lang/TextLookup.h"
#include "core/lang/TextSlots.h"
#include "core/platform/KeyStore.h"
#include "core/platform/UserMessages.h"
#include "gui/mainwnd/MainPictures.h"

namespace brindle {

class CBaseDialog;
class CPngButton;
class KeyboardSession;
class SessionRunner;

class KeyViewHost {
public:
    virtual ~KeyViewHost() = default;
    virtual KeyboardSession& Session() = 0;
    virtual SessionRunner& Runner() = 0;
    virtual CPngButton* Button(int controlId) const = 0;
    virtual const MainPictures& Pictures() const = 0;
    virtual CBaseDialog& Skin() = 0;
    virtual TextLookup Lookup() const = 0;
    virtual const TextSlots& Slots() const = 0;
    virtual MainShared& Shared() = 0;
    // "...\Keyweave_Orvane\Brindle\PROFILES" (the flip value); may be null.
    virtual KeyStore* AppProfiles() = 0;
    virtual UserMessages& Messages() = 0;
    // The live image changed: Apply is pending.
    virtual void EnableApply() = 0;
    // Runs the window's apply sequence; `write` names it in the history of keyboard writes.
    virtual void RequestApply(KeyboardWrite write) = 0;
};

} // namespace brindle
