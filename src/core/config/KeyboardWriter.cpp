#include "core/config/KeyboardWriter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/config/KeyTableConversion.h"
#include "core/config/TextPool.h"
#include "core/keys/MacroBlock.h"
#include "core/wire/Report.h"

namespace brindle {

namespace {

struct WriteRun {
    int result = 0;
    bool sent = false; // a write request left for the keyboard
};

// One whole write: the transfer group with the macro area and the key tables, then the read-back.
// Stops at the first request that fails; the group is closed whenever it was opened.
WriteRun RunWrite(KeyboardMemory& keyboard, const std::vector<std::uint8_t>& area,
                  const std::vector<int>& profiles, const std::vector<DeviceKeyTable>& tables,
                  WriteReadBack readBack) {
    WriteRun run;
    run.result = keyboard.BeginTransfer();
    if (run.result != 1)
        return run;
    run.sent = true;
    run.result = keyboard.WriteMacroArea(area.data(), area.size());
    for (std::size_t i = 0; i < profiles.size() && run.result == 1; ++i)
        run.result = keyboard.WriteKeyTable(tables[i], profiles[i]);
    const int ended = keyboard.EndTransfer();
    if (run.result != 1)
        return run;
    // Without its end-transfer the keyboard may not keep what it received.
    run.result = ended;
    if (run.result != 1 || readBack == WriteReadBack::Skip)
        return run;

    // The keyboard's answers only say that a request arrived; what it holds now is what counts.
    std::vector<std::uint8_t> areaBack(area.size());
    run.result = keyboard.ReadMacroArea(areaBack.data(), areaBack.size());
    if (run.result != 1)
        return run;
    if (areaBack != area) {
        run.result = result::kMismatch;
        return run;
    }
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        DeviceKeyTable back{};
        run.result = keyboard.ReadKeyTable(back, profiles[i]);
        if (run.result != 1)
            return run;
        if (back != tables[i]) {
            run.result = result::kMismatch;
            return run;
        }
    }
    return run;
}

// Sends the area and the tables; a run that fails part way leaves new macros beside old key
// tables (keys would then play the wrong macro), and one more run from the start usually mends it.
void SendWithRetry(KeyboardMemory& keyboard, const std::vector<std::uint8_t>& area,
                   const std::vector<int>& profiles, const std::vector<DeviceKeyTable>& tables,
                   WriteReadBack readBack, KeyboardWriteResult& out) {
    WriteRun run;
    bool sent = false;
    for (out.runs = 1; out.runs <= 2; ++out.runs) {
        run = RunWrite(keyboard, area, profiles, tables, readBack);
        sent = sent || run.sent;
        if (run.result == 1)
            break;
    }
    out.runs = std::min(out.runs, 2);
    if (run.result == 1) {
        out.result = 1;
        return;
    }
    // The failure's own code, so the user learns what the keyboard said.
    out.result = run.result;
    out.mayBeHalfWritten = sent;
    if (out.result == result::kMismatch)
        out.messages.emplace_back(kWriteVerifyFailedTextKey);
}

} // namespace

KeyboardWriteResult WriteKeyboard(ConfigContext& working, KeyboardMemory& keyboard,
                                  const DeviceKeyTable& factory, bool allProfiles,
                                  WriteReadBack readBack) {
    KeyboardWriteResult out;
    std::vector<std::uint8_t> area;
    std::vector<int> profiles;
    std::vector<DeviceKeyTable> tables;
    bool namesDropped = false;
    {
        std::lock_guard<std::mutex> guard(working.lock);
        if (!working.image)
            return out;
        const MacroBlockSize sizes = MacroBlockSizes(working.macros);
        const std::size_t capacity = keyboard.MacroCapacity();
        if (sizes.withoutNames > capacity) {
            out.messages.emplace_back(kMacroOverTextKey);
            return out;
        }
        namesDropped = sizes.withNames > capacity;
        area = EncodeMacroBlock(working.macros, !namesDropped);
        if (area.empty()) { // larger than the area's 16-bit size field
            out.messages.emplace_back(kMacroOverTextKey);
            return out;
        }
        if (allProfiles) {
            profiles = {0, 1, 2};
        } else {
            const int active = keyboard.ActiveProfile();
            if (active < 0 || active > 2)
                return out; // which page to send is unknown: send nothing
            profiles = {active};
        }
        tables.resize(profiles.size());
        for (std::size_t i = 0; i < profiles.size(); ++i)
            PageToDeviceTable(working.image->pages[profiles[i]], tables[i], factory,
                              working.macros);
    }
    if (namesDropped)
        out.messages.emplace_back(kProfileSpaceTightTextKey);
    SendWithRetry(keyboard, area, profiles, tables, readBack, out);
    return out;
}

KeyboardWriteResult WriteKeyboardContents(KeyboardMemory& keyboard,
                                          const KeyboardContents& contents) {
    return WriteKeyboardTables(keyboard, contents, {0, 1, 2});
}

KeyboardWriteResult WriteKeyboardTables(KeyboardMemory& keyboard, const KeyboardContents& contents,
                                        const std::vector<int>& profiles) {
    KeyboardWriteResult out;
    if (contents.macroArea.size() < kMacroBlockHeaderSize)
        return out;
    std::vector<DeviceKeyTable> tables;
    for (const int p : profiles) {
        if (p < 0 || p >= static_cast<int>(contents.tables.size()))
            return out;
        tables.push_back(contents.tables[static_cast<std::size_t>(p)]);
    }
    SendWithRetry(keyboard, contents.macroArea, profiles, tables, WriteReadBack::Verify, out);
    return out;
}

bool CopyLiveToWorking(ConfigContexts& contexts) {
    ConfigContext& live = contexts.live;
    ConfigContext& working = contexts.working;
    if (!live.image)
        return false;
    try {
        std::lock_guard<std::mutex> guard(working.lock);
        ReleaseContents(working);
        // Pool offsets go into the live image, as a save puts them there.
        PackTextPool(*live.image, live.texts);
        working.image = std::make_unique<ConfigImage>();
        std::memcpy(working.image.get(), live.image.get(), sizeof(ConfigImage));
        RefreshHeader(*working.image, live.MacroCount(), live.TotalTextSize(), 0);
        working.macros = live.macros;
        working.texts = live.texts;
    } catch (const std::bad_alloc&) {
        std::lock_guard<std::mutex> guard(working.lock);
        ReleaseContents(working);
        return false;
    }
    return true;
}

KeyboardWriteResult SnapshotForWrite(ConfigContexts& contexts, KeyboardMemory& keyboard,
                                     const DeviceKeyTable& factory, bool allProfiles,
                                     WriteReadBack readBack) {
    if (!CopyLiveToWorking(contexts))
        return {};
    return WriteKeyboard(contexts.working, keyboard, factory, allProfiles, readBack);
}

void ShowCollectedMessages(const std::vector<std::u16string>& keys, const TextLookup& lookUp,
                           UserMessages& messages) {
    for (const std::u16string& key : keys)
        messages.ShowInfo(lookUp ? lookUp(key) : key);
}

} // namespace brindle
