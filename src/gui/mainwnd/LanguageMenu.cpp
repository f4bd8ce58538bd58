#include "gui/mainwnd/LanguageMenu.h"

#include <QActionGroup>
#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <numeric>

#include "core/lang/Language.h"
#include "core/lang/LanguageNames.h"
#include "core/lang/LanguageTables.h"

namespace brindle {

LanguageMenu::LanguageMenu(Language& language, Chosen chosen, QWidget* parent)
    : QMenu(parent), language_(language), chosen_(std::move(chosen)) {
    setObjectName(QStringLiteral("LanguageMenu"));
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    items_.resize(kLanguageCount);
    for (const int i : LanguageMenuOrder()) {
        const LanguageName& name = kLanguageNames[static_cast<size_t>(i)];
        QAction* item = addAction(
            QString::fromUtf8(name.ownName.data(), static_cast<qsizetype>(name.ownName.size())));
        item->setCheckable(true);
        item->setActionGroup(group);
        item->setProperty("languageIndex", i);
        connect(item, &QAction::triggered, this, [this, i] { Choose(i); });
        items_[i] = item;
    }
}

std::vector<int> LanguageMenu::LanguageMenuOrder() {
    std::vector<int> order(kLanguageCount);
    std::iota(order.begin(), order.end(), 0);
    // By the name each language gives itself, the way its speakers look for it; the same order
    // whatever language the program shows, so a language is found where it was last time.
    QCollator collator{QLocale(QLocale::English)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    auto own = [](int i) {
        const std::string_view n = kLanguageNames[static_cast<size_t>(i)].ownName;
        return QString::fromUtf8(n.data(), static_cast<qsizetype>(n.size()));
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return collator.compare(own(a), own(b)) < 0; });
    return order;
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
