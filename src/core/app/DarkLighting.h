// Lights off while the desktop is locked or idle: the keyboard goes dark when the session locks or
// the screen saver starts, and gets back exactly the lighting it had when the desktop comes back.
//
// Dark means brightness 0 (byte 1 of each profile's lighting block) in all three profiles, so a
// profile chosen with the keyboard's own key while locked stays dark too. Nothing else of the
// block is written: effect, colours, speed and the report rate (byte 15, in the same block) are
// left alone, and key tables and the macro area are never touched. So darkening goes ahead with
// key edits pending: they live in the window's live image until Apply, which a lighting write
// neither reads nor changes, and they are still pending, unchanged, after the unlock. No profile
// is switched either, so no question about those edits waits on the screen for a user who is away.
//
// What must come back (each profile's brightness before darkening) is written to a marker file
// before the first dark byte goes to the keyboard, and removed once the keyboard has it back. A
// program ended while dark (killed, logged out, crashed) finds the marker at its next start and
// brings the lighting back then. Coming back writes a profile's brightness only while it is still
// the 0 this class wrote: a brightness chosen meanwhile (the keyboard's backlight key to see the
// keys for the password, `brindlectl lighting`) is the user's newer choice and stays.
//
// The setting itself (off by default) is the DWORD "IdleLightsOff" in the program's settings key,
// beside the language.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/device/KeyboardSession.h"
#include "core/platform/KeyStore.h"

namespace brindle {

inline constexpr std::u16string_view kIdleLightsValue = u"IdleLightsOff";

// Whether the lighting goes dark while the desktop is locked or idle (off when never set).
bool IdleLightsEnabled(const KeyStore& settings);
// False when the settings key cannot be written.
bool SetIdleLightsEnabled(KeyStore& settings, bool on);

// $XDG_CONFIG_HOME/Brindle/idle-lights.dark: present while the keyboard is dark because of us.
std::string DarkLightingMarkerPath();

// What the desktop says, as the program last heard it.
struct DesktopIdleState {
    bool enabled = false;     // the setting
    bool locked = false;      // logind: LockedHint, or the last Lock/Unlock
    bool screenSaver = false; // org.freedesktop.ScreenSaver ActiveChanged
    bool WantsDark() const { return enabled && (locked || screenSaver); }
};

enum class DarkOutcome {
    Unchanged,      // the keyboard already was as asked (or nothing of ours to bring back)
    Darkened,       // the brightness bytes were saved and written as 0
    Restored,       // the saved brightness is back and the marker is gone
    KeyboardFailed, // a read or write failed (no keyboard?): the marker stays, retried later
    MarkerFailed,   // the marker could not be written: the keyboard was left lit
};

// Each profile's brightness before darkening, as the marker file keeps it.
using SavedBrightness = std::array<uint8_t, kProfileCount>;

// The marker's text, and its reading. A file that is not exactly what MarkerText writes (a
// broken or foreign file) reads as nothing, and nothing is written to the keyboard from it.
std::string MarkerText(const SavedBrightness& saved);
std::optional<SavedBrightness> ParseMarker(std::string_view text);

class DarkLighting {
public:
    // Reads a marker left at `markerPath` by an earlier run: Dark() is then true and the next
    // Settle(false) brings that lighting back.
    explicit DarkLighting(std::string markerPath);

    // Brings the keyboard to dark (true) or back to its lighting (false), through the session's
    // lighting reads and writes. Runs on the session's worker (or, without a window, the caller's
    // thread); calls must not overlap.
    DarkOutcome Settle(KeyboardSession& session, bool dark);

    bool Dark() const { return saved_.has_value(); }
    const std::string& MarkerPath() const { return markerPath_; }

private:
    DarkOutcome Darken(KeyboardSession& session);
    DarkOutcome Restore(KeyboardSession& session);

    std::string markerPath_;
    std::optional<SavedBrightness> saved_;
};

} // namespace brindle
