// Qt's own texts (the standard buttons of message boxes, the file chooser's labels, the context
// menu of an edit field) in the user's language. They come from Qt's translation files
// (qtbase_<language>.qm in Qt's translations folder, Debian's qt6-translations-l10n); a language
// Qt has no file for, or a system without the files, keeps Qt's English texts.
#pragma once

#include <QString>

namespace brindle {

// Installs Qt's translation of language `index` (0..8) on the application in place of the one
// installed before; English or an index outside 0..8 removes it. Widgets get a LanguageChange
// event; message boxes and file choosers opened afterwards show the new texts. True when a
// translation is installed now.
bool UseQtTranslations(int index);

// The translations folder it reads (tests may point it elsewhere); empty means Qt's own.
void SetQtTranslationsFolder(const QString& folder);

} // namespace brindle
