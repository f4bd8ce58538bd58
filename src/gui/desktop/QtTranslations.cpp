/*
 * Keeps at most one Qt translator installed on the application, picked by an index into
 * kLanguageNames. Once an application exists, UseQtTranslations removes the previous translator
 * before anything else, so an English, out-of-range or failed request leaves Qt's built-in texts;
 * a folder set earlier overrides Qt's own translations path.
 */
#include "gui/desktop/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

#include "core/lang/LanguageNames.h"
#include "core/lang/LanguageTables.h"

namespace brindle {

namespace {

// Stays empty, meaning Qt's translations path, until SetQtTranslationsFolder sets it.
QString& Folder() {
    static QString folder;
    return folder;
}

// The one installed translation; replaced, never stacked, so the last choice wins.
std::unique_ptr<QTranslator>& Installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

} // namespace

void SetQtTranslationsFolder(const QString& folder) {
    Folder() = folder;
}

bool UseQtTranslations(int index) {
    auto* app = QCoreApplication::instance();
    if (app == nullptr)
        return false;
    std::unique_ptr<QTranslator>& installed = Installed();
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    if (index < 0 || index >= kLanguageCount)
        return false;
    const std::string_view tag = kLanguageNames[static_cast<size_t>(index)].tag;
    // Qt's texts are English to begin with.
    if (tag == "en")
        return false;
    // Tags are written with a hyphen but QLocale takes an underscore: pt-BR becomes pt_BR.
    const QLocale locale(QString::fromLatin1(tag.data(), static_cast<qsizetype>(tag.size()))
                             .replace(QLatin1Char('-'), QLatin1Char('_')));
    const QString folder =
        Folder().isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : Folder();
    auto translator = std::make_unique<QTranslator>();
    // qtbase_pt_BR.qm, then qtbase_pt.qm; a missing file leaves Qt's English texts.
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder))
        return false;
    if (!QCoreApplication::installTranslator(translator.get()))
        return false;
    // Ownership moves here only after a successful install; on any earlier return the local
    // unique_ptr deletes the translator.
    installed = std::move(translator);
    return true;
}

} // namespace brindle
