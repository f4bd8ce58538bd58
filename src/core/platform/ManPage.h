// Manual pages in man(7) roff, written from the same tables a program prints as its --help, so
// the installed page and the help text cannot say different things.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brindle {

struct ManEntry {
    std::string term; // set in bold, e.g. "profile [N]"
    std::string text; // the paragraph below it
};

struct ManSection {
    std::string title; // "DESCRIPTION", "COMMANDS", ... (set upper case by the caller)
    std::vector<std::string> paragraphs;
    std::vector<ManEntry> entries; // after the paragraphs, one tagged paragraph each
};

struct ManPage {
    std::string name;    // "brindlectl"
    int section = 1;     // the manual section
    std::string source;  // footer, e.g. "Brindle 0.1.0"
    std::string manual;  // header, e.g. "User Commands"
    std::string summary; // the NAME line after the dash
    std::vector<std::string> synopsis;
    std::vector<ManSection> sections;
};

// The text as man(1) reads it. Every text is escaped: a backslash or a leading dot or quote in a
// summary never becomes a roff request, and '-' is a real hyphen-minus so options can be copied.
std::string ManPageText(const ManPage& page);

// One line of text made safe for roff (see above).
std::string RoffText(std::string_view text);

} // namespace brindle
