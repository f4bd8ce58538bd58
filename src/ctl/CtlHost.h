// brindlectl command lines that run inside the running program. While the program runs it is the
// one process that writes the keyboard: brindlectl sends it the command line, the program runs it
// on its session's worker against its own keyboard session, and brindlectl prints what came back.
#pragma once

#include <string>

#include "core/device/KeyboardSession.h"
#include "ctl/CtlCommand.h"

namespace brindle::ctl {

struct HostedCommand {
    CtlArgs words;             // the words after "brindlectl", options included
    std::string workingFolder; // where brindlectl was started: relative file names mean this
    bool inputGiven = false;   // brindlectl read its standard input for the command
    std::string input;         // and this is what it read
};

struct HostedResult {
    int exitCode = kExitFailed;
    std::string out; // what the command printed on standard output
    std::string err; // and on standard error
};

// Runs the command line on the calling thread (the session's worker, so it takes its turn with
// the window's own keyboard work) against `session`. Commands that would read the keyboard into
// the window's image (assign, macro, import, restore) are refused while the window holds edits
// not yet applied: they would be lost.
HostedResult RunHostedCommand(KeyboardSession& session, const HostedCommand& command);

// Inside a hosted run on this thread: the session the program lends; otherwise null.
KeyboardSession* HostedSession();

} // namespace brindle::ctl
