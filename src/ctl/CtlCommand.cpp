/*
 * Keeps brindlectl's command table, which static registrations fill, and runs a command line
 * against it. Global options are parsed up to the first word not starting with '-'; then the named
 * command runs, and its exit code passes through FinishCommand. The running program uses the same
 * path: RunHostedCommand points a thread-local HostState at the lent session and two memory
 * streams. While it does, CtlOut, CtlErr, CtlPath, ReadCtlInput and HostedSession answer from the
 * sent command instead of from this process. Standard input of the own process is kept after its
 * first successful read, so StandardInputRead can forward it.
 */
#include "ctl/CtlCommand.h"

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "core/app/StaleTempFiles.h"
#include "core/platform/AtomicFile.h"
#include "ctl/CtlDevice.h"
#include "ctl/CtlHost.h"
#include "ctl/CtlManual.h"

namespace brindle::ctl {

namespace {

// A function-local static, so registrations made by other files' static initialisers find the
// table constructed whatever their order of initialisation.
std::vector<CtlCommand>& Table() {
    static std::vector<CtlCommand> table;
    return table;
}

// Linear search by name; with duplicate names the first one registered wins. Returns nullptr when
// no command matches.
const CtlCommand* Find(const std::string& name) {
    for (const CtlCommand& c : Table())
        if (name == c.name)
            return &c;
    return nullptr;
}

// A command line running inside the program on this thread: the lent session, the folder
// brindlectl ran in, its standard input and the buffers that collect the output.
struct HostState {
    KeyboardSession* session = nullptr;
    const HostedCommand* command = nullptr;
    FILE* out = nullptr;
    FILE* err = nullptr;
};
// Only the thread inside RunHostedCommand sees a non-null state; every other thread keeps printing
// to stdout and stderr.
thread_local HostState* host = nullptr;

// Standard input as brindlectl's own process read it (sent along when the command runs inside
// the program).
std::optional<std::string> ownInput;

} // namespace

// Returns true so BRINDLECTL_COMMAND can initialise a static bool with it; duplicates are
// appended, not rejected.
bool RegisterCommand(const CtlCommand& command) {
    Table().push_back(command);
    return true;
}

const std::vector<CtlCommand>& Commands() {
    return Table();
}

FILE* CtlOut() {
    return host != nullptr ? host->out : stdout;
}

FILE* CtlErr() {
    return host != nullptr ? host->err : stderr;
}

// Only hosted runs join relative paths to brindlectl's folder: "keys.txt" with folder "/home/x"
// gives "/home/x/keys.txt". Absolute or empty paths, or an empty folder, return the path
// unchanged.
std::string CtlPath(const std::string& path) {
    if (host == nullptr || path.empty() || path[0] == '/' || host->command->workingFolder.empty())
        return path;
    return host->command->workingFolder + "/" + path;
}

// Hosted, it uses the text sent along and fails if none was sent or it is over `limit`. In its own
// process it reads stdin once; later calls return the kept text without checking their own limit.
bool ReadCtlInput(std::string& text, std::size_t limit, std::string* problem) {
    if (host != nullptr) {
        if (!host->command->inputGiven) {
            if (problem != nullptr)
                *problem = "no standard input was sent along";
            return false;
        }
        if (host->command->input.size() > limit) {
            if (problem != nullptr)
                *problem = "longer than " + std::to_string(limit) + " bytes";
            return false;
        }
        text = host->command->input;
        return true;
    }
    if (!ownInput) {
        std::string read;
        if (ReadStreamBounded(STDIN_FILENO, read, limit, problem) != FileReadStatus::Ok)
            return false;
        ownInput = std::move(read);
    }
    text = *ownInput;
    return true;
}

const std::optional<std::string>& StandardInputRead() {
    return ownInput;
}

KeyboardSession* HostedSession() {
    return host != nullptr ? host->session : nullptr;
}

// A known command name prints that command's one-line usage; otherwise the full usage text is
// printed.
int UsageError(const CtlContext& context, const std::string& message) {
    std::fprintf(CtlErr(), "brindlectl: %s\n", message.c_str());
    if (const CtlCommand* c = Find(context.commandName))
        std::fprintf(CtlErr(), "usage: brindlectl %s %s\n", c->name, c->usage);
    else
        std::fputs(UsageText().c_str(), CtlErr());
    return kExitUsage;
}

int RunCommandLine(const CtlArgs& words, CtlRun run) {
    CtlContext context;
    context.commandLine = words;
    size_t i = 0;
    // An empty word also ends the options. "--device" with no word after it falls through to the
    // unknown-option error.
    for (; i < words.size() && !words[i].empty() && words[i][0] == '-'; ++i) {
        const std::string& arg = words[i];
        if (arg == "--device" && i + 1 < words.size()) {
            context.options.device = words[++i];
        } else if (arg.rfind("--device=", 0) == 0) {
            // 9 is the length of "--device=".
            context.options.device = arg.substr(9);
        } else if (arg == "--demo") {
            context.options.demo = true;
        } else if (arg == "--trace") {
            context.options.trace = true;
        } else if (arg == "--no-history") {
            context.options.noHistory = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(UsageText().c_str(), CtlOut());
            return kExitOk;
        } else if (arg == "--man") {
            std::fputs(brindle::ManPageText(Manual(BRINDLE_VERSION)).c_str(), CtlOut());
            return kExitOk;
        } else if (arg == "--bash-completion") {
            std::fputs(BashCompletion().c_str(), CtlOut());
            return kExitOk;
        } else {
            return UsageError(context, "unknown option '" + arg + "'");
        }
    }
    if (i >= words.size())
        return UsageError(context, "no command given");
    context.commandName = words[i];
    const CtlCommand* command = Find(context.commandName);
    if (command == nullptr) {
        const std::string name = context.commandName;
        context.commandName.clear();
        return UsageError(context, "unknown command '" + name + "'");
    }
    const CtlArgs args(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
    // A hosted run clears what the previous command found out about the keyboard. It skips the
    // temp-file cleanup and the forwarding catch, since it is already inside the program.
    if (run == CtlRun::Hosted) {
        NoteCommandStart();
        return FinishCommand(command->run(context, args));
    }
    // Saves of an earlier run that was killed leave their temporary files behind.
    brindle::RemoveStaleTempFilesAtStart();
    // CtlDevice::Open throws CommandForwarded when the running program ran the command; its exit
    // code is returned without FinishCommand.
    try {
        return FinishCommand(command->run(context, args));
    } catch (const CommandForwarded& forwarded) {
        // The running program ran the command and its output is printed.
        return forwarded.exitCode;
    }
}

HostedResult RunHostedCommand(KeyboardSession& session, const HostedCommand& command) {
    HostedResult result;
    char* outText = nullptr;
    char* errText = nullptr;
    size_t outSize = 0;
    size_t errSize = 0;
    // The buffer pointers and sizes hold the collected text only once the stream is closed, so the
    // copies come after fclose.
    FILE* out = open_memstream(&outText, &outSize);
    FILE* err = open_memstream(&errText, &errSize);
    if (out != nullptr && err != nullptr) {
        // `host` points at this stack object and is cleared before `state` goes out of scope.
        HostState state{&session, &command, out, err};
        host = &state;
        result.exitCode = RunCommandLine(command.words, CtlRun::Hosted);
        host = nullptr;
    } else {
        // Without both streams the command does not run, and exitCode keeps HostedResult's
        // default.
        result.err = "brindlectl: Brindle cannot collect the command's output\n";
    }
    if (out != nullptr)
        std::fclose(out);
    if (err != nullptr)
        std::fclose(err);
    if (outText != nullptr)
        result.out.assign(outText, outSize);
    // append keeps the message above ahead of anything the error stream collected.
    if (errText != nullptr)
        result.err.append(errText, errSize);
    // free(nullptr) does nothing, so a stream that never opened needs no check.
    std::free(outText);
    std::free(errText);
    return result;
}

} // namespace brindle::ctl
