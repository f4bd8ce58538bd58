// The windowed program's command line as one table: `brindle --help` prints it and
// `brindle --man` writes the manual page from it.
#pragma once

#include <string>
#include <vector>

#include "core/platform/ManPage.h"

namespace brindle {

struct ProgramArgument {
    const char* name;    // "/Start", "--demo"
    const char* summary; // one line
};

const std::vector<ProgramArgument>& ProgramArguments();

// What `brindle --help` prints.
std::string ProgramHelpText();

// The page brindle(1); `version` goes into the footer.
ManPage ProgramManual(const std::string& version);

} // namespace brindle
