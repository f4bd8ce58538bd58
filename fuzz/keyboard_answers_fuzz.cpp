// A keyboard that answers anything: every request the program sends gets an answer chosen by the
// input (a proper one with any status and data, none, two, one for another command, one without
// the request's bytes 4-6, or raw bytes of any length). Through those answers run what the program
// reads from a keyboard: the factory key table and the settings block (as at attach), the active
// profile, the three lighting blocks, the key tables (through DeviceTableToPage, with the factory
// table just read), the macro area's header and the area itself into a profile file, loading that
// file, and writing it back with its read-back.
//
// Checks: no crash or sanitizer report; every result is one of the protocol's codes; the active
// profile is -1 or 0-2 only when read as such; a file written from the keyboard loads.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/config/ConfigContext.h"
#include "core/config/KeyboardWriter.h"
#include "core/config/ProfileFile.h"
#include "core/config/ProfileStore.h"
#include "core/device/DeviceKeyboardMemory.h"
#include "core/device/DeviceProtocol.h"
#include "core/device/HidServApi.h"
#include "hidserv/include/HidServCode.h"

namespace {

using namespace brindle;

void Check(bool ok) {
    if (!ok)
        std::abort();
}

bool KnownResult(int r) {
    // -3: not sent, the keyboard having missed its last answers in a row.
    return r == 1 || r == 0 || r == -1 || r == -2 || r == -3 || r == -102 || r == -103 ||
           r == -201 || r == -301;
}

// The input, read a byte at a time; zeros once it is used up.
struct Script {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    uint8_t Next() { return at < size ? data[at++] : 0; }
    bool Done() const { return at >= size; }
};

Script g_script;
DeviceProtocol* g_protocol = nullptr;

void Answer(const uint8_t* request, int how) {
    uint8_t answer[80] = {};
    std::memcpy(answer, request, 8);
    answer[7] = 0;
    switch (how) {
    case 0: // lost
        return;
    case 1: { // raw bytes of any length
        const size_t n = g_script.Next() % sizeof(answer);
        for (size_t i = 0; i < n; ++i)
            answer[i] = g_script.Next();
        g_protocol->OnControlData(answer, n);
        return;
    }
    case 2: // for another command
        answer[3] ^= static_cast<uint8_t>(1 + g_script.Next() % 255);
        break;
    case 3: // without the request's bytes 4-6
        answer[4] = answer[5] = answer[6] = 0;
        break;
    case 4: // any status
        answer[7] = g_script.Next();
        break;
    default:
        break;
    }
    for (size_t i = 8; i < 64; ++i)
        answer[i] = g_script.Next();
    g_protocol->OnControlData(answer, 64);
}

int WriteOne(const HidDeviceFilter*, HidCallback, uint32_t, const uint8_t* data, uint32_t length,
             uint32_t, uint32_t*) {
    if (length < 8)
        return 0;
    if (g_script.Done()) { // a well-behaved keyboard with empty memory from here on
        uint8_t answer[64] = {};
        std::memcpy(answer, data, 7);
        g_protocol->OnControlData(answer, sizeof answer);
        return 1;
    }
    const uint8_t choice = g_script.Next();
    if (choice == 0xFF)
        return 0; // the library refuses the write
    Answer(data, choice % 8);
    if (choice & 0x80)
        Answer(data, 5); // and a second answer right behind it
    return 1;
}

HidServApi FakeApi() {
    HidServApi api;
    api.RequestGetDeviceCount = [](const HidDeviceFilter*, HidCallback, uint32_t, uint32_t,
                                   uint32_t*) { return 1; };
    api.RequestWriteOne = &WriteOne;
    return api;
}

// A folder of this process for the profile file, removed when the process ends.
struct TempFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("brindle-answers-fuzz-" + std::to_string(::getpid()));
    TempFolder() { std::filesystem::create_directories(path); }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_script = Script{data, size, 0};
    // No waiting: an answer comes inside the write or never.
    ExchangeSettings settings;
    settings.answerTimeout = std::chrono::milliseconds(0);
    settings.lateAnswerWindow = std::chrono::milliseconds(0);
    settings.retryBackoff = std::chrono::milliseconds(0);
    settings.staleFlagBackoff = std::chrono::milliseconds(0);
    settings.endTransferDelay = std::chrono::milliseconds(0);
    const HidServApi api = FakeApi();
    DeviceProtocol protocol(api, settings);
    g_protocol = &protocol;

    // Attach.
    const KeyboardFacts facts = ReadKeyboardFacts(protocol);
    Check(facts.macroCapacity % 128 == 0 && facts.macroCapacity <= 255 * 128);
    const int active = protocol.GetActiveProfile();
    Check(active >= -1 && active <= 255);

    // Lighting blocks.
    for (int p = 0; p < 3; ++p) {
        uint8_t block[kReportPayloadSize];
        Check(KnownResult(protocol.ReadLightingArea(block, 42, p * 42)));
    }

    // The keyboard into a file, the file into an image, the image back to the keyboard.
    DeviceKeyboardMemory keyboard(protocol, [&] { return facts.macroCapacity; });
    static const TempFolder folder;
    const std::string file = (folder.path / "k.kwv").string();
    std::filesystem::remove(file);
    const int read = ReadKeyboardToFile(keyboard, file, facts.factory, u"Macro ");
    Check(read == 0 || read == 1);
    ConfigContexts contexts;
    if (read == 1) {
        Check(ValidateProfileFile(file) == ProfileFileResult::Valid);
        Check(LoadProfileFile(file, contexts.live) == 1);
    } else {
        InstallDefaultImage(contexts.live);
    }
    std::lock_guard<std::mutex> guard(contexts.live.lock);
    const KeyboardWriteResult w =
        SnapshotForWrite(contexts, keyboard, facts.factory, size > 0 && (data[0] & 1) != 0);
    Check(KnownResult(w.result));
    Check(w.result != 1 || !w.mayBeHalfWritten);
    g_protocol = nullptr;
    return 0;
}
