// The history of keyboard writes: before anything replaces the keyboard's key tables, macro area,
// lighting blocks or per-key colours, what the keyboard held is saved here, so that every write
// can be undone.
//
// The folder ($XDG_DATA_HOME/Brindle/history) is 0700 and each file 0600, saved whole or not at
// all. An entry is two files named by the write's time (UTC, to the millisecond) and operation:
//   20261212-212103-123-apply.kwv   what the keyboard held before the write (a profile file)
//   20261212-212103-123-apply.info  the keyboard's active profile and what the write changed
//   20261212-212103-123-apply.keyboard  the same, byte for byte: the three key tables of 378
//                                       bytes, then the macro area (restores write these)
// A write of the lighting, the report rate or the per-key colours has no profile file and no
// .keyboard file:
//   20261212-212103-123-lighting.lighting  the three lighting blocks and the colours it replaced
//   20261212-212103-123-colours.userd      beside a colour write's entry: the profile's user mode
//                                          file as it was before the write (when known)
// The .info file is written once the write has ended; an entry without one is still restorable.
// Only the newest kHistoryEntriesKept entries are kept.
//
// Runs: dragging a slider or painting key after key sends a write per step, and an entry each
// would soon push every key-table write out of the history. A lighting, report-rate or colour
// write therefore continues the newest entry when that entry is
//   - of the same operation (lighting, report-rate or colours; a restore never continues),
//   - for the same profile (the written profile; for colours the colour memory's profile),
//   - finished whole (its .info says what changed and that it did not fail part way), and
//   - stamped less than kLightingRunGap before the new write.
// Any other entry made in between (an Apply, an import, a restore, another kind of lighting
// write, another profile) is then the newest, so it ends the run; so does a pause of
// kLightingRunGap. The entry keeps what the keyboard held before the run's first write (a
// colour run: the first-replaced colours of every key, over the range from its lowest to its
// highest key), and is renamed to the time of the run's latest write, described by all the
// run's settings. Writes that keep no entry (the program's own, --no-history) do not end a run.
//
// The keyboard's colour memory cannot be read back. What it holds is known only as far as this
// program wrote it: the folder keeps that record too (key-colours.known), and a colour write's
// entry holds the colours it replaced when the record knew them.
//
// The colours the keyboard holds come from the user mode files, which the window and brindlectl
// change before they send the colours. The folder keeps a copy of each profile's file as it was
// at its last colour write (user-modes-<profile>.last): what that file said before the next
// colour write, which the next entry keeps, so an undo puts back the mode and key colours the
// file showed along with the keyboard's colours.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/DeviceKeyTable.h"

namespace brindle {

inline constexpr std::size_t kHistoryEntriesKept = 30;
// The longest pause between two writes of one run (see above).
inline constexpr std::chrono::milliseconds kLightingRunGap{5000};
// The end of a lighting entry's description when its write failed part way.
inline constexpr std::string_view kFailedPartWay = " (failed part way)";

// The wall clock entries are stamped with (tests step it).
using HistoryClock = std::function<std::chrono::system_clock::time_point()>;

// A write refused because what the keyboard held could not be saved first (the reason follows).
inline constexpr std::u16string_view kHistoryRefusedTextKey = u"IDS_MAIN_HISTORY_REFUSED";
// A write failed part way; the history holds what the keyboard held before it.
inline constexpr std::u16string_view kHalfWrittenUndoTextKey = u"IDS_MAIN_WRITE_HALF_WRITTEN_UNDO";
// The write failed part way and the keyboard could not be read again: the edits stay pending.
inline constexpr std::u16string_view kHalfWrittenUnreadTextKey =
    u"IDS_MAIN_WRITE_HALF_WRITTEN_UNREAD";
// The keyboard could not be read before a write, so nothing was written.
inline constexpr std::u16string_view kUnreadBeforeWriteTextKey = u"IDS_MAIN_WRITE_UNREAD";
// A lighting or colour write failed ("%s": why, then the settings written and those not).
inline constexpr std::u16string_view kLightingWriteFailedTextKey =
    u"IDS_MAIN_LIGHTING_WRITE_FAILED";
// Added to it when the history holds what the keyboard held before.
inline constexpr std::u16string_view kLightingWriteUndoTextKey = u"IDS_MAIN_LIGHTING_WRITE_UNDO";
// An undo of a colour write whose previous colours were never known: nothing is written.
inline constexpr std::u16string_view kColoursUnknownTextKey = u"IDS_MAIN_UNDO_COLOURS_UNKNOWN";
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
    Lighting,       // lighting fields of a profile (effect, brightness, colours of the effect...)
    Colours,        // per-key colours of a profile
    ReportRate,     // the report rate of a profile (byte 15 of its lighting block)
};

// "apply", "import", "defaults", "profiles", "assign", "macro-set", "macro-delete", "restore",
// "lighting", "colours", "report-rate":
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

// One profile's lighting block: 42 bytes of the keyboard's lighting area, at profile x 42.
inline constexpr std::size_t kHistoryLightingBlockBytes = 42;
using HistoryLightingBlocks = std::array<std::array<std::uint8_t, kHistoryLightingBlockBytes>, 3>;
// One profile's per-key colour memory: 512 bytes, 3 a key, at profile x 512.
inline constexpr std::size_t kColourMemoryBytes = 512;

// What a lighting or colour write replaced.
struct LightingContents {
    // The three lighting blocks as read before the write; empty when the write left them alone.
    std::optional<HistoryLightingBlocks> blocks;
    // The colours the write replaced: `colourBytes` from key `firstKey` on in the colour memory
    // of `colourProfile` (-1: the write sent no colours). `coloursKnown` false: what the memory
    // held there is not known, and `colourBytes` only says how many bytes were written.
    int colourProfile = -1;
    int firstKey = 0;
    bool coloursKnown = false;
    std::vector<std::uint8_t> colourBytes;
    bool operator==(const LightingContents&) const = default;
};

// What the keyboard's colour memory holds, as far as this program wrote it.
struct KnownColours {
    std::array<std::array<std::uint8_t, kColourMemoryBytes>, 3> bytes{};
    std::array<std::array<std::uint8_t, kColourMemoryBytes>, 3> known{}; // 1: the byte is known
    // The bytes from `at` on of a profile, when every one of them is known.
    std::optional<std::vector<std::uint8_t>> Range(int profile, std::size_t at,
                                                   std::size_t count) const;
    void Set(int profile, std::size_t at, std::span<const std::uint8_t> values);
    void Forget(int profile, std::size_t at, std::size_t count);
};

// What a run's entry keeps once `next` (what a further write of the run replaces) joins `run`:
// the blocks of `run` (or of `next` when `run` has none) and, of the colours, the bytes `run`
// replaced, `next`'s for the keys `run` never touched, and `known`'s for keys between the two
// ranges. Nothing when the two cannot be one entry: colours of different profiles, or colours
// not known (the keys between the ranges included).
std::optional<LightingContents> JoinRun(const LightingContents& run, const LightingContents& next,
                                        const KnownColours& known);

// What one write changed.
struct WriteChange {
    std::array<int, 3> keys{}; // key table entries that differ, per profile
    int macrosBefore = 0;
    int macrosAfter = 0;
    bool macrosChanged = false; // the macro area's bytes differ
    // A lighting or colour write: what it changed ("lighting of profile 1: 2 bytes"), or empty.
    std::string lighting;
    bool Any() const {
        return keys[0] + keys[1] + keys[2] > 0 || macrosChanged || !lighting.empty();
    }
};
WriteChange CompareContents(const KeyboardContents& before, const KeyboardContents& after);

struct HistoryEntry {
    std::string file;          // the profile file; empty for a lighting or colour write
    std::string keyboardFile;  // the keyboard's bytes; empty when missing
    std::string lightingFile;  // the lighting and colours replaced; empty for other writes
    std::string userModesFile; // the user mode file before a colour write; empty: none
    std::string stem;          // the name without extension
    std::string utc;           // "2026-12-12 21:21:03" (UTC, from the name)
    std::chrono::system_clock::time_point when; // the same, to the millisecond
    std::string local;                          // the same moment in local time
    std::string operation;                      // KeyboardWriteName of the write
    int profile = -1;                  // the keyboard's active profile at the write, -1 unknown
    std::optional<WriteChange> change; // empty when the .info file is missing
};

// "3 keys in profile 0, 1 in profile 2; macros 2 -> 3", "macros changed (2)", "nothing changed",
// "not known" (no .info file).
std::string DescribeChange(const std::optional<WriteChange>& change);

class WriteHistory {
public:
    // `folder` empty: DefaultFolder(); `clock` empty: the system clock.
    explicit WriteHistory(std::string folder = {}, HistoryClock clock = {});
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
    // Saves what a lighting or colour write replaces as a new entry for `write`, as Record does.
    std::optional<HistoryEntry> RecordLighting(KeyboardWrite write, int profile,
                                               const LightingContents& contents,
                                               std::string* problem = nullptr) const;
    // The newest entry when a lighting, report-rate or colour write of `write` on `profile`
    // made now continues its run (the rule above); nothing when it starts a new entry.
    std::optional<HistoryEntry> RunToContinue(KeyboardWrite write, int profile) const;
    // Replaces what a run's entry keeps with `contents` (JoinRun's), before the run's next write
    // goes out: the entry then stays true whether that write reaches the keyboard or not.
    bool ReplaceLighting(const HistoryEntry& entry, const LightingContents& contents,
                         std::string* problem = nullptr) const;
    // After a write that continued the run: the entry under the time of now (its .info goes;
    // Describe writes the new one). The entry as it was when it cannot be renamed.
    HistoryEntry Retime(const HistoryEntry& entry) const;
    // The keyboard's bytes of an entry; false when its .keyboard file is missing or malformed.
    static bool ReadContents(const HistoryEntry& entry, KeyboardContents& out);
    // What a lighting or colour write replaced; false when the entry has no .lighting file or it
    // is malformed.
    static bool ReadLighting(const HistoryEntry& entry, LightingContents& out);

    // The copy of a profile's user mode file as it was at its last colour write (nothing when
    // there is none), and replacing it (`file` nothing: the profile had no file of its own).
    std::optional<std::string> ReadUserModesRecord(int profile) const;
    void SaveUserModesRecord(int profile, const std::optional<std::string>& file) const;
    // Keeps `file` (a user mode file as it was before the entry's write) beside the entry.
    bool KeepUserModes(HistoryEntry& entry, std::string_view file) const;
    // The user mode file an entry keeps; false when it has none.
    static bool ReadUserModes(const HistoryEntry& entry, std::string& out);

    // The record of the keyboard's colour memory (nothing known when it is missing or
    // malformed), and saving it whole; false when it cannot be saved.
    KnownColours ReadKnownColours() const;
    bool SaveKnownColours(const KnownColours& colours) const;
    // Writes the entry's .info file: what its write changed.
    bool Describe(const HistoryEntry& entry, const WriteChange& change) const;
    // Removes an entry whose write never reached the keyboard.
    void Forget(const HistoryEntry& entry) const;
    // Every entry, newest first (entry 1 of brindlectl's list is the first).
    std::vector<HistoryEntry> List() const;

private:
    // A fresh stem for `write`, in a folder made ready for it; empty with `problem` set when the
    // folder cannot be made or written.
    std::string NewStem(KeyboardWrite write, HistoryEntry& entry, std::string* problem) const;
    // Ends a new entry whose files are written: its .info with the profile alone (Describe adds
    // what the write changed once it has ended), then the oldest entries beyond the limit go.
    HistoryEntry Finish(HistoryEntry entry, const std::string& stem, int profile) const;
    // "<folder>/<stem> cannot be saved: <why>", from errno of the failed write.
    std::string CannotSave(const std::string& stem) const;
    // Drops the oldest entries beyond kHistoryEntriesKept and the strays.
    void Trim() const;
    void RemoveStrays() const;
    // The bytes of a .lighting file for `contents`; empty when it cannot be one.
    static std::vector<std::uint8_t> LightingBytes(const LightingContents& contents);
    std::string folder_;
    HistoryClock clock_;
};

} // namespace brindle
