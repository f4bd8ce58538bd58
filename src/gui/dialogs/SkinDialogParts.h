// Parts the skinned dialogs (profile manager, update dialog, rules) build alike: their command
// buttons by control id and their title text.
#pragma once

#include <functional>
#include <map>

class QWidget;

namespace brindle {

class CColorStatic;
class CPngButton;

// The dialog's title: right-aligned, in the skin's caption colour.
CColorStatic* MakeDialogTitle(QWidget* dialog);

// A dialog's command buttons, found by control id. Each button's click reaches the dialog's
// command handler with the button's id.
class SkinCommandButtons {
public:
    using Command = std::function<void(int id)>;

    // One button for each entry of `table` (anything whose entries have an `id`).
    template <typename Table>
    void Make(QWidget* dialog, const Table& table, const Command& command) {
        for (const auto& entry : table)
            Add(dialog, entry.id, command);
    }
    // One button; without a command its clicks do nothing.
    CPngButton* Add(QWidget* dialog, int id, const Command& command = {});
    // Null for an id the dialog has no button for.
    CPngButton* Button(int id) const;
    const std::map<int, CPngButton*>& All() const { return buttons_; }

private:
    std::map<int, CPngButton*> buttons_;
};

} // namespace brindle
