#include "ctl/CtlDevice.h"

#include "core/app/DemoKeyboard.h"
#include "core/platform/Utf.h"
#include "ctl/CtlBus.h"
#include "ctl/CtlHost.h"
#include "ctl/CtlLanguage.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace brindle::ctl {

namespace {

void Trace(const char* direction, const uint8_t* report) {
    char line[kReportSize * 3 + 4];
    size_t at = 0;
    line[at++] = direction[0] == 's' ? '>' : '<';
    for (size_t i = 0; i < kReportSize; ++i)
        at += static_cast<size_t>(std::snprintf(line + at, sizeof(line) - at, " %02x", report[i]));
    line[at++] = '\n';
    line[at] = '\0';
    std::fputs(line, CtlErr());
}

// The real keyboard answers within milliseconds; tests that make the virtual keyboard drop answers
// shorten the wait with BRINDLE_ANSWER_TIMEOUT_MS instead of waiting whole seconds.
ExchangeSettings CtlExchangeSettings() {
    ExchangeSettings settings;
    const char* value = std::getenv("BRINDLE_ANSWER_TIMEOUT_MS");
    if (value != nullptr) {
        char* end = nullptr;
        const long ms = std::strtol(value, &end, 10);
        if (end != value && *end == '\0' && ms > 0 && ms <= 60000)
            settings.answerTimeout = std::chrono::milliseconds(ms);
    }
    return settings;
}

// The keyboard connection of the running command (one at a time), and what the ones before it
// found: brindlectl runs one command on its main thread, the program runs the command lines sent
// to it one after another on its session's worker.
DeviceProtocol* openProtocol = nullptr;
uint64_t givenUpAtOpen = 0;     // the open protocol's count of give-ups when the command opened it
bool stoppedAnswering = false;  // the protocol gave up on the keyboard at some point
bool endedNotAnswering = false; // and had not seen a good answer since when the device closed
bool saidNotAnswering = false;  // a message told the user so

constexpr const char* kNotAnsweringText = "the keyboard does not answer";

// Commands that read the keyboard into the image the window edits, or write that image.
bool ReplacesImage(const std::string& command) {
    for (const char* name : {"assign", "macro", "import", "restore"})
        if (command == name)
            return true;
    return false;
}

// `givenUpBefore`: how often the protocol had given up before this command (the program's
// protocol has a past; brindlectl's own starts with the command, its first reads included).
void NoteOpened(DeviceProtocol& protocol, uint64_t givenUpBefore) {
    openProtocol = &protocol;
    givenUpAtOpen = givenUpBefore;
}

} // namespace

std::string ProgramFolder() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return ".";
    std::string exe(path, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash == 0 ? 1 : slash);
}

std::unique_ptr<CtlDevice> CtlDevice::Open(const CtlContext& context) {
    if (KeyboardSession* lent = HostedSession()) {
        // Inside the program: the window's image must not be read over edits it has not
        // written yet.
        if (lent->ApplyPending() && ReplacesImage(context.commandName)) {
            std::fprintf(CtlErr(), "brindlectl: Brindle's window holds changes that are not "
                                   "applied yet: apply or drop them there first\n");
            return nullptr;
        }
        std::unique_ptr<CtlDevice> device(new CtlDevice());
        device->session_ = lent;
        NoteOpened(lent->Protocol(), lent->Protocol().TimesGivenUp());
        return device;
    }
    const CtlOptions& options = context.options;
    if (options.demo) {
        // The same private keyboard as `brindle --demo`, so both see one memory.
        std::string problem;
        const std::string device = StartDemoKeyboard(ProgramFolder(), DefaultDemoKeyboardPlaces(),
                                                     &problem, std::chrono::milliseconds(5000));
        if (device.empty()) {
            std::fprintf(CtlErr(), "brindlectl: %s\n", problem.c_str());
            return nullptr;
        }
        setenv("BRINDLE_DEVICE", device.c_str(), 1);
    } else if (!options.device.empty()) {
        // The library reads the backend choice when it initialises.
        setenv("BRINDLE_DEVICE", options.device.c_str(), 1);
    }
    // One process writes the keyboard at a time: while the program runs on it, it runs the
    // command.
    const char* chosen = std::getenv("BRINDLE_DEVICE");
    if (const std::optional<int> exitCode = RunInProgram(context, chosen != nullptr ? chosen : ""))
        throw CommandForwarded{*exitCode};

    SessionSettings settings;
    settings.programFolder = ProgramFolder();
    settings.exchange = CtlExchangeSettings();
    if (options.trace)
        settings.trace = &Trace;
    // Texts of the user's language, for macro names and the messages a write raises; looked up
    // only when a command needs them.
    settings.lookUp = [] {
        static CtlLanguage language;
        return language.CurrentLookup();
    };
    static StderrMessages messages;
    settings.messages = &messages;
    settings.history = options.noHistory ? HistoryUse::Skip : HistoryUse::Keep;
    std::string why;
    std::unique_ptr<KeyboardSession> session = KeyboardSession::Open(settings, nullptr, &why);
    if (!session) {
        std::fprintf(CtlErr(), "brindlectl: %s\n", why.c_str());
        return nullptr;
    }
    session->Start(SessionMode::OneShot);
    std::unique_ptr<CtlDevice> device(new CtlDevice());
    device->owned_ = std::move(session);
    device->session_ = device->owned_.get();
    NoteOpened(device->session_->Protocol(), 0);
    return device;
}

CtlDevice::~CtlDevice() {
    if (session_) {
        DeviceProtocol& protocol = session_->Protocol();
        stoppedAnswering = stoppedAnswering || protocol.TimesGivenUp() > givenUpAtOpen;
        endedNotAnswering = protocol.NotAnswering();
        if (openProtocol == &protocol)
            openProtocol = nullptr;
    }
}

void NoteCommandStart() {
    openProtocol = nullptr;
    givenUpAtOpen = 0;
    stoppedAnswering = false;
    endedNotAnswering = false;
    saidNotAnswering = false;
}

bool KeyboardStoppedAnswering() {
    return stoppedAnswering ||
           (openProtocol != nullptr && openProtocol->TimesGivenUp() > givenUpAtOpen);
}

int FinishCommand(int exitCode) {
    if (!KeyboardStoppedAnswering() || exitCode == kExitUsage)
        return exitCode;
    const bool stillRefused =
        openProtocol != nullptr ? openProtocol->NotAnswering() : endedNotAnswering;
    if (exitCode == kExitOk && !stillRefused)
        return exitCode; // the keyboard answered well again, and the command's checks held
    if (!saidNotAnswering)
        std::fprintf(CtlErr(), "brindlectl: %s\n", kNotAnsweringText);
    saidNotAnswering = true;
    return kExitFailed;
}

void StderrMessages::ShowInfo(const std::u16string& text) {
    std::fprintf(CtlErr(), "%s\n", Utf16ToUtf8(text).c_str());
}

bool StderrMessages::AskYesNo(const std::u16string& text) {
    ShowInfo(text);
    return false;
}

int ReportFailure(const std::string& what, KeyboardResult result) {
    // Failures that a keyboard which stopped answering causes (an answer status or a read-back
    // that differs keeps its own meaning).
    const bool notAnswering =
        result == KeyboardResult::NotAnswering ||
        ((result == KeyboardResult::NoAnswer || result == KeyboardResult::HistoryUnsaved ||
          result == KeyboardResult::Failed) &&
         KeyboardStoppedAnswering());
    saidNotAnswering = saidNotAnswering || notAnswering;
    std::fprintf(CtlErr(), "brindlectl: %s failed: result %d (%s)\n", what.c_str(), ToInt(result),
                 notAnswering ? kNotAnsweringText : ResultMeaning(result));
    // Without answers the keyboard cannot be written either: no use suggesting to skip the history.
    if (result == KeyboardResult::HistoryUnsaved && !notAnswering)
        std::fprintf(CtlErr(), "brindlectl: --no-history writes without saving it first\n");
    return kExitFailed;
}

int ReportAbsent(const CtlDevice& device) {
    const std::string why = device.AbsentReason();
    std::fprintf(CtlErr(), "brindlectl: keyboard not present%s%s%s\n", why.empty() ? "" : " (",
                 why.c_str(), why.empty() ? "" : ")");
    return kExitFailed;
}

} // namespace brindle::ctl
