#include "gui/mainwnd/LanguageMenu.h"

#include <QActionGroup>

#include "core/lang/Language.h"
#include "core/lang/LanguageNames.h"
#include "core/lang/LanguageTables.h"

namespace brindle {

LanguageMenu::LanguageMenu(Language& language, Chosen chosen, QWidget* parent)
    : QMenu(parent), language_(language), chosen_(std::move(chosen)) {
    setObjectName(QStringLiteral("LanguageMenu"));
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    for (int i = 0; i < kLanguageCount; ++i) {
        const LanguageName& name = kLanguageNames[static_cast<size_t>(i)];
        QAction* item = addAction(
            QString::fromUtf8(name.ownName.data(), static_cast<qsizetype>(name.ownName.size())));
        item->setCheckable(true);
        item->setActionGroup(group);
        item->setProperty("languageIndex", i);
        connect(item, &QAction::triggered, this, [this, i] { Choose(i); });
        items_.push_back(item);
    }
}

void LanguageMenu::SetCurrent(int index) {
    const int lookupIndex = index >= 0 && index < kLanguageCount ? index : 0;
    setTitle(
        QString::fromStdU16String(language_.LookUpText(u"IDS_BUTTON_MENU_LANGUAGE", lookupIndex)));
    for (int i = 0; i < items_.size(); ++i)
        items_[i]->setChecked(i == index);
}

QAction* LanguageMenu::Item(int index) const {
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

void LanguageMenu::Choose(int index) {
    // A settings key that cannot be written keeps the choice for this run only.
    static_cast<void>(language_.SetLanguageId(kLanguageIds[static_cast<size_t>(index)]));
    SetCurrent(index);
    if (chosen_)
        chosen_(index);
}

} // namespace brindle
