// brindle: the windowed program for the keyboard.
#include <cstdio>
#include <cstring>

#include "core/app/ProgramCommandLine.h"
#include "gui/app/CKeyweaveApp.h"

int main(int argc, char** argv) {
    // The manual page, written at build time from the table --help prints; nothing starts.
    if (argc == 2 && std::strcmp(argv[1], "--man") == 0) {
        std::fputs(brindle::ManPageText(brindle::ProgramManual(BRINDLE_VERSION)).c_str(), stdout);
        return 0;
    }
    return brindle::CKeyweaveApp().Run(argc, argv);
}
