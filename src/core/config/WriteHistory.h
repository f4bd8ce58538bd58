// The history of keyboard writes: before anything replaces the keyboard's key tables or macro
// area, what the keyboard held is saved here as a profile file, so that every write can be undone.
//
// The folder ($XDG_DATA_HOME/Brindle/history) is 0700 and each file 0600, saved whole or not at
// all. An entry is two files named by the write's time (UTC, to the millisecond) and operation:
//   20261212-212103-123-apply.kwv   what the keyboard held before the write (a profile file)
//   20261212-212103-123-apply.info  the keyboard's active profile and what the write changed
//   20261212-212103-123-apply.keyboard  the same, byte for byte: the three key tables of 378
//                                       bytes, then the macro area (restores write these)
// The .info file is written once the write has ended; an entry without one is still restorable.
// Only the newest kHistoryEntriesKept entries are kept.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/DeviceKeyTable.h"

namespace brindle {

inline constexpr std::size_t kHistoryEntriesKept = 30;

// A write refused because what the keyboard held could not be saved first (the reason follows).
inline constexpr std::u16string_view kHistoryRefusedTextKey = u"IDS_MAIN_HISTORY_REFUSED";
// A write failed part way; the history holds what the keyboard held before it.
inline constexpr std::u16string_view kHalfWrittenUndoTextKey = u"IDS_MAIN_WRITE_HALF_WRITTEN_UNDO";
// The write failed part way and the keyboard could not be read again: the edits stay pending.
inline constexpr std::u16string_view kHalfWrittenUnreadTextKey =
    u"IDS_MAIN_WRITE_HALF_WRITTEN_UNREAD";
// The keyboard could not be read before a write, so nothing was written.
inline constexpr std::u16string_view kUnreadBeforeWriteTextKey = u"IDS_MAIN_WRITE_UNREAD";
// The keyboard and the pending edits changed the same keys ("%s" lists them).
inline constexpr std::u16string_view kEditConflictTextKey = u"IDS_MAIN_EDIT_CONFLICT";

// The operations that replace the keyboard's key tables or macro area.
enum class KeyboardWrite {
    Apply,          // the window's Apply (and OK)
    Import,         // a profile file written to the keyboard
    Defaults,       // the window's Default button
    ProfileManager, // edits applied by the profile manager or before a profile switch
    Assign,         // brindlectl assign
    MacroSet,       // brindlectl macro set
    MacroDelete,    // brindlectl macro delete
    Restore,        // a history entry written back
};

// "apply", "import", "defaults", "profiles", "assign", "macro-set", "macro-delete", "restore":
// the name in entry file names and in brindlectl's list.
std::string_view KeyboardWriteName(KeyboardWrite write);
std::optional<KeyboardWrite> KeyboardWriteFromName(std::string_view name);

// What the keyboard holds, as last read: its three key tables and its macro area (the block up
// to the size in its header; the 16 header bytes alone when the area holds no block).
struct KeyboardContents {
    std::array<DeviceKeyTable, 3> tables{};
    std::vector<std::uint8_t> macroArea;
    bool operator==(const KeyboardContents&) const = default;
};

// The macro count in an area's header (0 without the block's magic).
int MacroCountOf(std::span<const std::uint8_t> area);

// What one write changed.
struct WriteChange {
    std::array<int, 3> keys{}; // key table entries that differ, per profile
    int macrosBefore = 0;
    int macrosAfter = 0;
    bool macrosChanged = false; // the macro area's bytes differ
    bool Any() const { return keys[0] + keys[1] + keys[2] > 0 || macrosChanged; }
};
WriteChange CompareContents(const KeyboardContents& before, const KeyboardContents& after);

struct HistoryEntry {
    std::string file;                  // the profile file
    std::string keyboardFile;          // the keyboard's bytes; empty when missing
    std::string stem;                  // the name without extension
    std::string utc;                   // "2026-12-12 21:21:03" (UTC, from the name)
    std::string local;                 // the same moment in local time
    std::string operation;             // KeyboardWriteName of the write
    int profile = -1;                  // the keyboard's active profile at the write, -1 unknown
    std::optional<WriteChange> change; // empty when the .info file is missing
};

// "3 keys in profile 0, 1 in profile 2; macros 2 -> 3", "macros changed (2)", "nothing changed",
// "not known" (no .info file).
std::string DescribeChange(const std::optional<WriteChange>& change);

class WriteHistory {
public:
    // `folder` empty: DefaultFolder().
    explicit WriteHistory(std::string folder = {});
    // $XDG_DATA_HOME/Brindle/history.
    static std::string DefaultFolder();
    const std::string& Folder() const { return folder_; }

    // Saves `contents` and `profileFile` (the same as a profile file) as a new entry for `write`,
    // then removes the oldest entries beyond kHistoryEntriesKept. The entry, or nothing with the
    // reason in `problem` ("... cannot be saved: No space left on device").
    std::optional<HistoryEntry> Record(KeyboardWrite write, int profile,
                                       const KeyboardContents& contents,
                                       std::span<const std::uint8_t> profileFile,
                                       std::string* problem = nullptr) const;
    // The keyboard's bytes of an entry; false when its .keyboard file is missing or malformed.
    static bool ReadContents(const HistoryEntry& entry, KeyboardContents& out);
    // Writes the entry's .info file: what its write changed.
    bool Describe(const HistoryEntry& entry, const WriteChange& change) const;
    // Removes an entry whose write never reached the keyboard.
    void Forget(const HistoryEntry& entry) const;
    // Every entry, newest first (entry 1 of brindlectl's list is the first).
    std::vector<HistoryEntry> List() const;

private:
    void RemoveStrays() const;
    std::string folder_;
};

} // namespace brindle
