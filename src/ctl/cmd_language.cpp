// brindlectl language: the user's language identifier, its index and its language file. On the
// first run this chooses the language from the locale and stores it, as the program does.
// brindlectl language set ID|NAME stores another of the nine languages; list names them.
#include <cstdio>
#include <optional>
#include <string>

#include "core/lang/LanguageNames.h"
#include "core/lang/LanguageTables.h"
#include "ctl/CtlCommand.h"
#include "ctl/CtlLanguage.h"

namespace brindle::ctl {

namespace {

std::string Describe(int index) {
    const LanguageName& n = kLanguageNames[static_cast<size_t>(index)];
    char id[8];
    std::snprintf(id, sizeof id, "0x%04X", static_cast<unsigned>(n.id));
    std::string text = std::string(id) + " " + std::string(n.tag) + " " + std::string(n.ownName);
    if (n.ownName != n.englishName)
        text += " / " + std::string(n.englishName);
    return text;
}

int ShowLanguage() {
    CtlLanguage language;
    const uint32_t id = language.Lang().GetLanguageId();
    const int index = language.Lang().GetLanguageIndex();
    std::fprintf(CtlOut(), "identifier 0x%04X\n", static_cast<unsigned>(id));
    std::fprintf(CtlOut(), "index      %d\n", index);
    std::fprintf(CtlOut(), "file       %s\n", language.Lang().LanguageFileName(index).c_str());
    // A stored identifier of none of the nine languages reads as the first one's texts.
    const bool supported = kLanguageIds[static_cast<size_t>(index)] == id;
    std::fprintf(CtlOut(), "language   %s%s\n", Describe(index).c_str(),
                 supported ? "" : " (the stored identifier is not supported)");
    return kExitOk;
}

int ListLanguages() {
    for (int i = 0; i < kLanguageCount; ++i)
        std::fprintf(CtlOut(), "%d  %s\n", i, Describe(i).c_str());
    return kExitOk;
}

int SetLanguage(const std::string& choice) {
    const std::optional<int> index = FindLanguage(choice);
    if (!index) {
        std::fprintf(CtlErr(), "brindlectl: '%s' is not a supported language; choose one of:\n",
                     choice.c_str());
        for (int i = 0; i < kLanguageCount; ++i)
            std::fprintf(CtlErr(), "  %s\n", Describe(i).c_str());
        return kExitFailed;
    }
    CtlLanguage language;
    if (!language.Lang().SetLanguageId(kLanguageIds[static_cast<size_t>(*index)])) {
        std::fprintf(CtlErr(), "brindlectl: the language could not be stored in %s\n",
                     language.Settings().FilePath().empty()
                         ? "the configuration folder"
                         : language.Settings().FilePath().c_str());
        return kExitFailed;
    }
    std::fprintf(CtlOut(), "language   %s\n", Describe(*index).c_str());
    return kExitOk;
}

int RunLanguage(CtlContext& context, const CtlArgs& args) {
    if (args.empty())
        return ShowLanguage();
    if (args[0] == "list") {
        if (args.size() > 1)
            return UsageError(context, "unexpected argument '" + args[1] + "'");
        return ListLanguages();
    }
    if (args[0] == "set") {
        if (args.size() < 2)
            return UsageError(context, "language set needs a language identifier or name");
        // A name of several words may come unquoted: "language set Bahasa Indonesia".
        std::string choice = args[1];
        for (size_t i = 2; i < args.size(); ++i)
            choice += " " + args[i];
        return SetLanguage(choice);
    }
    return UsageError(context, "unexpected argument '" + args[0] + "'");
}

} // namespace

BRINDLECTL_COMMAND("language", "[set ID|NAME | list]",
                   "show the language; set one of the nine (0x040C, 1036, French, fr); list them",
                   &RunLanguage);

} // namespace brindle::ctl
