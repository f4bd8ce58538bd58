// brindlectl's command table. Each command lives in a file of its own and registers itself with
// BRINDLECTL_COMMAND; main.cpp parses the global options and dispatches.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace brindle::ctl {

// Options that come before the command name.
struct CtlOptions {
    std::string device;     // --device hidraw|sim|sim:PATH; empty = BRINDLE_DEVICE or hidraw
    bool demo = false;      // --demo: a private virtual keyboard
    bool trace = false;     // --trace: every report in hex on stderr
    bool noHistory = false; // --no-history: write without saving what the keyboard held
};

using CtlArgs = std::vector<std::string>;

struct CtlContext {
    CtlOptions options;
    std::string commandName;
    CtlArgs commandLine; // every word after the program's name, options included
};

struct CtlCommand {
    const char* name;
    const char* usage;   // arguments after the name, e.g. "KEY [--lang INDEX]"
    const char* summary; // one line for the usage text
    int (*run)(CtlContext& context, const CtlArgs& args);
};

// Exit codes: 0 success, 1 the operation failed, 2 bad command line.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

bool RegisterCommand(const CtlCommand& command);
const std::vector<CtlCommand>& Commands();

// Where a command line runs: in brindlectl's own process, or inside the running program (which
// lends its keyboard session and collects what the command prints).
enum class CtlRun { Own, Hosted };

// Parses the global options and runs the command of `words` (the words after the program's
// name); its exit code.
int RunCommandLine(const CtlArgs& words, CtlRun run);

// What commands print goes here: standard output and error, or the program's buffers while the
// command runs inside it (on that thread only).
FILE* CtlOut();
FILE* CtlErr();
// A file named on the command line: relative to the folder brindlectl was started in, also when
// the command runs inside the program.
std::string CtlPath(const std::string& path);
// Standard input, read once up to `limit` bytes (inside the program: what brindlectl read and
// sent along). False with `problem` when it cannot be read or is longer.
bool ReadCtlInput(std::string& text, std::size_t limit, std::string* problem);
// What ReadCtlInput read in brindlectl's own process (nothing when it was not asked).
const std::optional<std::string>& StandardInputRead();

// Prints "brindlectl: MESSAGE" and the usage of the current command to stderr; returns kExitUsage.
int UsageError(const CtlContext& context, const std::string& message);

} // namespace brindle::ctl

#define BRINDLECTL_CONCAT_INNER(a, b) a##b
#define BRINDLECTL_CONCAT(a, b) BRINDLECTL_CONCAT_INNER(a, b)
#define BRINDLECTL_COMMAND(...)                                                                    \
    static const bool BRINDLECTL_CONCAT(registered_command_, __LINE__) =                           \
        ::brindle::ctl::RegisterCommand(::brindle::ctl::CtlCommand{__VA_ARGS__})
