// How a brindlectl command reaches the keyboard: the backend chosen by --device (over
// BRINDLE_DEVICE), --demo's private virtual keyboard, --trace, the device service library from the
// program folder and the control channel that carries the answers.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/device/KeyboardSession.h"
#include "ctl/CtlCommand.h"

namespace brindle::ctl {

// Thrown by CtlDevice::Open when the running program ran the whole command line: its output is
// printed and `exitCode` is the command's.
struct CommandForwarded {
    int exitCode;
};

class CtlDevice {
public:
    // Null after printing why to stderr (library missing, service not starting, demo keyboard
    // not starting). A keyboard that is absent is not an error here: see Present().
    //
    // While the program runs on the same keyboard, the program is its only writer: the command
    // line is sent to it and CommandForwarded thrown with the exit code. Inside the program the
    // device is the program's own session.
    static std::unique_ptr<CtlDevice> Open(const CtlContext& context);
    // Notes whether the keyboard stopped answering, for FinishCommand.
    ~CtlDevice();
    CtlDevice(const CtlDevice&) = delete;
    CtlDevice& operator=(const CtlDevice&) = delete;

    // The keyboard, as a one-shot session: operations run on the calling thread.
    KeyboardSession& Session() { return *session_; }
    bool Present() { return session_->Present(); }
    // The library's reason for an absent keyboard ("permission denied on /dev/hidraw3"), or "".
    std::string AbsentReason() const { return session_->AbsentReason(); }

private:
    CtlDevice() = default;
    std::unique_ptr<KeyboardSession> owned_; // brindlectl's own session; empty inside the program
    KeyboardSession* session_ = nullptr;
};

// Message boxes of the core become lines on stderr; questions are answered No.
class StderrMessages : public UserMessages {
public:
    void ShowInfo(const std::u16string& text) override;
    bool AskYesNo(const std::u16string& text) override;
};

// The folder of the running program (where libHidServ.so and brindle-kbdsim are).
std::string ProgramFolder();

// What a keyboard operation's result code means, e.g. "no matching answer after three attempts".
// Prints "brindlectl: WHAT failed: result R (MEANING)" to stderr; returns kExitFailed. When the
// keyboard stopped answering, MEANING is "the keyboard does not answer".
int ReportFailure(const std::string& what, KeyboardResult result);

// Forgets what earlier commands found about the keyboard (a command run inside the program).
void NoteCommandStart();

// Whether, during this command, the keyboard missed so many answers in a row that the protocol
// stopped sending to it.
bool KeyboardStoppedAnswering();

// A command's exit code as brindlectl returns it. When the keyboard stopped answering, a failure
// says so ("brindlectl: the keyboard does not answer") unless its message did already, and a
// command that ends with requests still refused for it fails rather than claiming success.
int FinishCommand(int exitCode);

// Prints "brindlectl: keyboard not present[ (REASON)]" to stderr; returns kExitFailed.
int ReportAbsent(const CtlDevice& device);

} // namespace brindle::ctl
