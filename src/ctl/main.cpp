// brindlectl: Brindle's command-line front end on the same core as the program.
#include "ctl/CtlCommand.h"

int main(int argc, char** argv) {
    using namespace brindle::ctl;
    return RunCommandLine(CtlArgs(argv + 1, argv + argc), CtlRun::Own);
}
