// The user lighting mode files: for each profile ten named per-key colour sets, the current one,
// and each set's tool, base colour and paint colour. INI files:
//
//   [PRESENTMODE] mode=<current 0..9>
//   [MODENAME]    0=<name> .. 9=<name>
//   [Mode<n>]     tool=<0 paint colour|1 base colour>  jcolor=r,g,b  color=r,g,b
//                 <slot 0..125>=r,g,b,<1 follows the base colour|0 painted>
//
// The three profiles' files ("UserDengColor_0.userd".."_2") live in the per-user folder, since the
// program folder may be read-only once installed; the default set ("UserDengColor_3.userd") is
// supplied with the skin and only read. A profile without a file of its own yet (a fresh install)
// reads the default set, and its first write starts the file as a copy of that set, so the shipped
// modes are there from the start. Every write goes through the INI layer, so every other line of a
// file stays as it was.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/lighting/LightingBlock.h"

namespace brindle {

class IniDocument;

constexpr int kUserModeCount = 10;

enum class UserTool { PaintColour = 0, BaseColour = 1 };

// The current user mode of the shown profile and its tools (main thread).
struct UserModeState {
    int current = 0; // "PRESENTMODE"/"mode"; may lie outside 0..9 when the file says so
    UserTool tool = UserTool::PaintColour;
    Rgb baseColour;
    Rgb paintColour;
};

struct KeySlotColour {
    Rgb colour = kRed;
    bool followsBase = true;
};

struct KeySlotWrite {
    int slot;
    KeySlotColour value;
};

class UserModeFiles {
public:
    // `userFolder`: where the profiles' files are kept; `defaultFile`: the default set.
    UserModeFiles(std::string userFolder, std::string defaultFile);

    // "<userFolder>/UserDengColor_<profile>.userd".
    std::string ProfileFile(int profile) const;
    const std::string& DefaultFile() const { return defaultFile_; }

    int ReadCurrentUserMode(int profile) const;
    bool WriteCurrentUserMode(int profile, int mode) const;
    std::u16string ReadUserModeName(int profile, int mode) const;
    bool WriteUserModeName(int profile, int mode, std::u16string_view name) const;
    // Tool, base colour and paint colour of one mode into `state` (its current index is kept).
    void ReadUserModeTools(int profile, int mode, UserModeState& state) const;
    bool WriteUserModeTools(int profile, int mode, const UserModeState& state) const;
    KeySlotColour ReadKeySlot(int profile, int mode, int slot) const;
    // Every slot 0..125 of one mode, from one read of the file.
    std::array<KeySlotColour, 126> ReadKeySlots(int profile, int mode) const;
    bool WriteKeySlot(int profile, int mode, int slot, KeySlotColour value) const;
    // Several slots in one rewrite of the file (the base colour recolours many keys at once).
    bool WriteKeySlots(int profile, int mode, std::span<const KeySlotWrite> slots) const;

    // Replaces the profile's file with a copy of the default set, atomically. Without a default
    // file the profile's file becomes empty (every value reads as its default).
    bool RestoreUserModes(int profile) const;
    // Puts back into the profile's file what a colour write changes, as `saved` (an earlier copy
    // of the file) has it: the current mode, and every mode's base colour and key slots. Names,
    // tools and paint colours stay as they are now. False when the file cannot be written.
    bool PutBackColours(int profile, std::string_view saved) const;

private:
    static bool Exists(const std::string& path);
    // The file a read of `profile` takes: its own, or the default set while it has none.
    std::string ReadPath(int profile) const;
    // Starts the profile's file as a copy of the default set when it has none; false when that
    // copy could not be written.
    bool SeedProfileFile(int profile) const;
    // Seeds the profile's file, reads it, lets `edit` change it and writes it whole; false when
    // any step fails (the file then stays as it was).
    bool EditProfileFile(int profile, const std::function<bool(IniDocument&)>& edit) const;

    std::string userFolder_;
    std::string defaultFile_;
};

// The value formats: "r,g,b" and "r,g,b,flag". Components that are missing or not numbers read as
// 0, values outside 0..255 are clamped; any non-zero flag reads as 1.
Rgb ParseColourValue(std::u16string_view text);
KeySlotColour ParseKeySlotValue(std::u16string_view text);
std::u16string FormatColourValue(Rgb colour);
std::u16string FormatKeySlotValue(KeySlotColour value);

} // namespace brindle
