// brindlectl's help, manual page and shell completion, all written from the command table and the
// option table below, so none of them can name a command or option the others do not.
#pragma once

#include <string>
#include <vector>

#include "core/platform/ManPage.h"

namespace brindle::ctl {

// An option that comes before the command name.
struct CtlGlobalOption {
    const char* name;    // "--device"
    const char* value;   // "hidraw|sim|sim:PATH", "" when it takes none
    const char* summary; // one line
};

const std::vector<CtlGlobalOption>& GlobalOptions();

// What `brindlectl --help` prints: the usage line, the commands sorted by name, the options.
std::string UsageText();

// The page brindlectl(1); `version` goes into the footer.
ManPage Manual(const std::string& version);

// A bash completion script for the commands, their actions and options, the lighting settings and
// their values, and key names (asked of `brindlectl keys` when completing, so they are in the
// user's language as `assign` reads them).
std::string BashCompletion();

} // namespace brindle::ctl
