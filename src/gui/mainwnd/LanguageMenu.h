// The "Language" submenu of the button menu and the tray menu: the nine languages by their own
// names, in the order of those names, the current one checked. Choosing one stores it as the
// user's language and tells the owner, which sends the language message so every open window
// re-captions at once.
//
// Its items carry no command id (their data is empty): a caller that turns the action a menu
// returns into a command through its data sees "nothing chosen" for them, and the choice takes
// effect through the items' own triggered signal.
#pragma once

#include <QMenu>
#include <functional>
#include <vector>

namespace brindle {

class Language;

class LanguageMenu : public QMenu {
    Q_OBJECT
public:
    // Called with the chosen language index (0..8) after it was stored. It is called even when
    // the settings key cannot be written: the choice then holds until the program ends.
    using Chosen = std::function<void(int index)>;

    // `language` must outlive the menu. The caption and the check mark are set by SetCurrent.
    LanguageMenu(Language& language, Chosen chosen, QWidget* parent = nullptr);

    // Captions the submenu with "IDS_BUTTON_MENU_LANGUAGE" in language `index` and checks that
    // language (none checked for an index outside 0..8).
    void SetCurrent(int index);
    // The item of language `index` (0..8), or nullptr.
    QAction* Item(int index) const;
    // The language indexes in menu order: sorted by each language's own name.
    static std::vector<int> LanguageMenuOrder();

private:
    void Choose(int index);

    Language& language_;
    Chosen chosen_;
    QList<QAction*> items_;
};

} // namespace brindle
