// A page of the key assignment dialog that assigns one entry of a fixed list: the media page
// (the media keys) and the function page (the key functions). A prompt and the list.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include <QWidget>

#include "gui/dialogs/CompositeParts.h"

class QComboBox;
class QLabel;

namespace brindle {

class CBaseDialog;

class CompositeChoicePage : public QWidget {
    Q_OBJECT
public:
    struct Layout {
        int promptId;
        std::string_view promptSkinKey;
        const char16_t* promptText; // language file key
        int listId;
        std::string_view listSkinKey;
        // The list's entries in a language.
        std::function<std::vector<QString>(const TextLookup& lookup)> entries;
    };

    // `macroOnly`: the dialog edits macros without a key (the prompt stays hidden).
    CompositeChoicePage(CBaseDialog& dialog, Layout layout, const TextLookup& lookup,
                        bool macroOnly);

    // The page comes into view; on the dialog's first page the list shows the key's payload.
    void Showing(bool first, std::uint32_t payload);
    // The chosen entry (0 when none).
    std::uint32_t Choice() const;
    void ApplyLanguage(const TextLookup& lookup);

    QWidget* Control(int id) const;

signals:
    // The user chose an entry.
    void Chosen();

private:
    Layout layout_;
    bool shown_ = false;
    QLabel* prompt_ = nullptr;
    QComboBox* list_ = nullptr;
};

} // namespace brindle
