// Writing the configuration to the keyboard: a snapshot of the live context goes into the working
// context, the macros are packed into the keyboard's macro area, the active profile's page (or all
// three) is converted into key tables, and everything is sent in one transfer group.
#pragma once

#include <string>
#include <vector>

#include "core/config/ConfigContext.h"
#include "core/config/DeviceKeyTable.h"
#include "core/config/KeyboardMemory.h"
#include "core/config/WriteHistory.h"
#include "core/lang/TextLookup.h"
#include "core/platform/UserMessages.h"

namespace brindle {

// Language keys of the two macro-room messages.
inline constexpr std::u16string_view kMacroOverTextKey = u"IDS_MACRO_OVER";
inline constexpr std::u16string_view kProfileSpaceTightTextKey = u"EXTRA_PROFILE_SPACE_TIGHT";
// What was read back differs from what was written.
inline constexpr std::u16string_view kWriteVerifyFailedTextKey = u"IDS_MAIN_WRITE_VERIFY_FAILED";
// The write failed part way; the keyboard was read again (for the caller that reloads).
inline constexpr std::u16string_view kHalfWrittenTextKey = u"IDS_MAIN_WRITE_HALF_WRITTEN";

// Whether a write reads back what it wrote before it counts as done.
enum class WriteReadBack {
    Verify, // read back the used bytes of the macro area and every key table written, compare
    Skip,   // trust the keyboard's answers (measurements only)
};

struct KeyboardWriteResult {
    // 1 when the macro area and every key table were written (and read back the same);
    // -301 when what was read back differs from what was written; else the failure's own result
    // code (0 when nothing was sent).
    int result = 0;
    // The write failed after the keyboard had received part of it, and the one retry from the
    // start failed too: the keyboard may now hold new macros with old key tables (or the
    // reverse). The caller reads the keyboard again and tells the user.
    bool mayBeHalfWritten = false;
    // Whole write sequences run (a failed first run is retried once from the start).
    int runs = 0;
    // Language keys of the messages to show once every configuration lock is released.
    std::vector<std::u16string> messages;
};

// Sends the working context: the macro area (with names when they fit the keyboard's capacity,
// else without names and a "EXTRA_PROFILE_SPACE_TIGHT" message; when even that does not fit,
// nothing at all is sent and the message is "IDS_MACRO_OVER"), then the key table of the active
// profile or of profiles 0, 1 and 2. A single-profile write while the keyboard cannot tell its
// active profile sends nothing and fails. Takes the working lock around reading the context and
// sends with it released.
//
// After the transfer group is closed, the used bytes of the macro area and every key table written
// are read back and compared; a difference is failure -301 with the "IDS_MAIN_WRITE_VERIFY_FAILED"
// message, never success. A run that fails (any request, or the comparison) is retried once from
// the start; when that fails too after anything was sent, the result says mayBeHalfWritten.
KeyboardWriteResult WriteKeyboard(ConfigContext& working, KeyboardMemory& keyboard,
                                  const DeviceKeyTable& factory, bool allProfiles,
                                  WriteReadBack readBack = WriteReadBack::Verify);

// Writes back what a keyboard held, byte for byte: the macro area as it was (up to the size in its
// header) and the key tables of profiles 0, 1 and 2, read back and compared, retried once as
// WriteKeyboard does.
KeyboardWriteResult WriteKeyboardContents(KeyboardMemory& keyboard,
                                          const KeyboardContents& contents);

// The same for the macro area and the key tables of `profiles` only (each 0, 1 or 2).
KeyboardWriteResult WriteKeyboardTables(KeyboardMemory& keyboard, const KeyboardContents& contents,
                                        const std::vector<int>& profiles);

// The copy half of SnapshotForWrite: copies the live context into the working one (the live
// image's text entries get their pool offsets, as a save gives them); false when the live context
// has no image or memory ran out. The caller holds the live lock; the working lock is taken here.
bool CopyLiveToWorking(ConfigContexts& contexts);

// CopyLiveToWorking, then WriteKeyboard. The caller holds the live lock, or is otherwise sure
// nobody edits meanwhile.
KeyboardWriteResult SnapshotForWrite(ConfigContexts& contexts, KeyboardMemory& keyboard,
                                     const DeviceKeyTable& factory, bool allProfiles,
                                     WriteReadBack readBack = WriteReadBack::Verify);

// Shows collected messages, each looked up by its key. Call with no configuration lock held.
void ShowCollectedMessages(const std::vector<std::u16string>& keys, const TextLookup& lookUp,
                           UserMessages& messages);

} // namespace brindle
