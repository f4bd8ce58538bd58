// The actions list of one macro in the key assignment dialog: a row per key press or release
// with its key, the action and the wait after it, edited in place (the key cell offers the 106
// key names, the action cell press and release, the delay cell a number), and the row commands
// of the macro page (delete, clear, move).
#pragma once

#include <functional>

#include <QTableWidget>

#include "core/keys/MacroRecorder.h"
#include "core/lang/TextLookup.h"
#include "core/platform/UserMessages.h"

namespace brindle {

class ActionCellDelegate;

class MacroActionsEditor : public QTableWidget {
    Q_OBJECT
public:
    struct Hooks {
        UserMessages* messages = nullptr; // required: the delay limit, the clear question
        std::function<bool()> recording;  // a recording writes into the rows
        std::function<void()> stopRecording;
    };

    MacroActionsEditor(Hooks hooks, QWidget* parent);

    // The rows; a recording writes into them directly and calls Refresh.
    MacroActionRows& Rows() { return rows_; }
    const MacroActionRows& Rows() const { return rows_; }
    // Shows `actions` with no row selected.
    void SetActions(std::vector<MacroAction> actions);
    // Shows the rows as they are now, the selected row in view.
    void Refresh();
    void ApplyLanguage(const TextLookup& lookup);

    // The row commands; none of them works while recording.
    void DeleteSelected();
    void ClearAll(); // asks first
    enum class Move { Top, Up, Down, Bottom };
    void MoveSelected(Move move);

    // Ends a running cell edit as if the user had left the cell (Apply does before it reads).
    void CommitOpenEditor();

signals:
    // The user changed the rows.
    void Edited();

private:
    friend class ActionCellDelegate;
    bool Recording() const { return hooks_.recording && hooks_.recording(); }
    void SelectRow(int row);
    void CommitCell(int row, int column, int value);

    Hooks hooks_;
    TextLookup lookup_;
    MacroActionRows rows_;
    ActionCellDelegate* delegate_ = nullptr;
    bool updating_ = false; // the rows are being shown, not selected by the user
};

} // namespace brindle
