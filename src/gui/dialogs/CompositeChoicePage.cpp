/*
 * Builds a prompt label and a combo list, places both by the dialog's skin keys, fills the list
 * from the layout's entries callback and forwards a user's choice as Chosen. Showing preselects
 * the key's payload once, Choice reads the selection back, and ApplyLanguage rewrites the texts in
 * place without rebuilding the list.
 */
#include "gui/dialogs/CompositeChoicePage.h"

#include <algorithm>

#include <QComboBox>
#include <QLabel>

#include "gui/skin/CBaseDialog.h"
#include "gui/skin/SkinAccessibility.h"

namespace brindle {

CompositeChoicePage::CompositeChoicePage(CBaseDialog& dialog, Layout layout,
                                         const TextLookup& lookup, bool macroOnly)
    : QWidget(&dialog), layout_(std::move(layout)) {
    setGeometry(dialog.rect());
    prompt_ = new QLabel(this);
    dialog.PlaceControl(prompt_, layout_.promptSkinKey);
    prompt_->setVisible(!macroOnly);
    list_ = new QComboBox(this);
    for (const QString& entry : layout_.entries(lookup))
        list_->addItem(entry);
    list_->setCurrentIndex(0);
    dialog.PlaceControl(list_, layout_.listSkinKey);
    connect(list_, &QComboBox::activated, this, &CompositeChoicePage::Chosen);
}

QWidget* CompositeChoicePage::Control(int id) const {
    if (id == layout_.promptId)
        return prompt_;
    if (id == layout_.listId)
        return list_;
    return nullptr;
}

void CompositeChoicePage::Showing(bool first, std::uint32_t payload) {
    // The payload is applied only on the dialog's first page, only before any earlier show and
    // only if it is a valid index. With 5 entries, a payload of 7 is ignored and the constructor's
    // index 0 stays.
    if (first && !shown_ && payload < static_cast<std::uint32_t>(list_->count()))
        list_->setCurrentIndex(static_cast<int>(payload));
    shown_ = true;
}

std::uint32_t CompositeChoicePage::Choice() const {
    // An empty list reports -1, which max turns into 0.
    return static_cast<std::uint32_t>(std::max(list_->currentIndex(), 0));
}

void CompositeChoicePage::ApplyLanguage(const TextLookup& lookup) {
    prompt_->setText(LanguageText(lookup, layout_.promptText));
    // What a screen reader names the list by: its visible prompt.
    SetAccessibleTexts(list_, prompt_->text());
    const std::vector<QString> entries = layout_.entries(lookup);
    // Only the entries both lists share are renamed; setItemText keeps the current selection.
    for (int i = 0; i < list_->count() && i < static_cast<int>(entries.size()); ++i)
        list_->setItemText(i, entries[static_cast<std::size_t>(i)]);
}

} // namespace brindle
