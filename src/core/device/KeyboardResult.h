// The result of every keyboard operation. The values are the ones the protocol has always used
// and that brindlectl prints, so a printed "result -2" keeps its meaning.
#pragma once

namespace brindle {

enum class [[nodiscard]] KeyboardResult : int{
    Success = 1,       // the keyboard answered and did what was asked
    Failed = 0,        // no keyboard, or the wait for it failed
    WriteRefused = -1, // the device service library refused the write
    NoAnswer = -2,     // no matching answer after every attempt
    // Not sent: the keyboard missed its last answers in a row and is taken as not answering.
    NotAnswering = -3,
    StatusFF = -102,   // the keyboard answered status 0xFF (bad checksum or unknown command)
    StatusFE = -103,   // the keyboard answered status 0xFE (address or length out of range)
    BadProfile = -201, // a profile index other than 0, 1 or 2; nothing was sent
    Mismatch = -301,   // what was read back differs from what was written
    // What the keyboard held could not be saved to the history of keyboard writes (a full disk,
    // a folder that cannot be written, the keyboard unreadable); nothing was written.
    HistoryUnsaved = -401,
    // The keyboard changed keys or macros since it was read that the user's pending edits change
    // too; nothing was written, the edits stay pending.
    Conflict = -501,
};

constexpr bool Succeeded(KeyboardResult result) {
    return result == KeyboardResult::Success;
}

// The protocol's integer codes, as the lower layers return them; unknown codes are Failed.
constexpr KeyboardResult ToKeyboardResult(int code) {
    switch (code) {
    case 1:
        return KeyboardResult::Success;
    case -1:
        return KeyboardResult::WriteRefused;
    case -2:
        return KeyboardResult::NoAnswer;
    case -3:
        return KeyboardResult::NotAnswering;
    case -102:
        return KeyboardResult::StatusFF;
    case -103:
        return KeyboardResult::StatusFE;
    case -201:
        return KeyboardResult::BadProfile;
    case -301:
        return KeyboardResult::Mismatch;
    case -401:
        return KeyboardResult::HistoryUnsaved;
    case -501:
        return KeyboardResult::Conflict;
    default:
        return KeyboardResult::Failed;
    }
}

constexpr int ToInt(KeyboardResult result) {
    return static_cast<int>(result);
}

// A short English meaning, e.g. "no matching answer after three attempts".
const char* ResultMeaning(KeyboardResult result);

} // namespace brindle
