#include "gui/dialogs/MacroActionsEditor.h"

#include <algorithm>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>

#include "core/keys/KeyTables.h"
#include "core/keys/MacroList.h"
#include "gui/dialogs/CompositeParts.h"

namespace brindle {

namespace {

const QString kPressed = QStringLiteral("\u2193");
const QString kReleased = QStringLiteral("  \u2191");

// The three cells of a row as shown.
std::array<QString, 3> Cells(const MacroAction& a, const TextLookup& lookup) {
    return {Q(KeyNameByCode(a.keyCode, lookup)), a.released ? kReleased : kPressed,
            QString::number(a.delayMs)};
}

} // namespace

// In-place editors of the actions list: the key cell offers the 106 key names, the action cell
// press and release, the delay cell a number.
class ActionCellDelegate : public QStyledItemDelegate {
public:
    ActionCellDelegate(MacroActionsEditor& list, QObject* parent)
        : QStyledItemDelegate(parent), list_(list) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        QWidget* editor = nullptr;
        if (index.column() == 0) {
            auto* box = new QComboBox(parent);
            box->setMaxVisibleItems(20);
            for (KeyNumber n = 0; n < kStandardKeyNumberCount; ++n)
                box->addItem(Q(KeyNameByNumber(n, list_.lookup_)));
            editor = box;
        } else if (index.column() == 1) {
            auto* box = new QComboBox(parent);
            box->setMaxVisibleItems(6);
            box->addItem(kPressed);
            box->addItem(kReleased);
            editor = box;
        } else {
            // Editing a delay while recording would mix typed and recorded times.
            if (list_.Recording() && list_.hooks_.stopRecording)
                list_.hooks_.stopRecording();
            auto* edit = new QLineEdit(parent);
            edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[0-9]{0,9}")), edit));
            editor = edit;
        }
        open_ = editor;
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const std::size_t row = static_cast<std::size_t>(index.row());
        if (row >= list_.rows_.actions.size())
            return;
        const MacroAction& a = list_.rows_.actions[row];
        if (index.column() == 0) {
            const KeyNumber n = KeyCodeToNumber(a.keyCode);
            static_cast<QComboBox*>(editor)->setCurrentIndex(
                n < kStandardKeyNumberCount ? static_cast<int>(n) : -1);
        } else if (index.column() == 1) {
            static_cast<QComboBox*>(editor)->setCurrentIndex(a.released ? 1 : 0);
        } else {
            static_cast<QLineEdit*>(editor)->setText(QString::number(a.delayMs));
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel*,
                      const QModelIndex& index) const override {
        int value = 0;
        if (index.column() < 2) {
            value = static_cast<QComboBox*>(editor)->currentIndex();
            if (value < 0)
                return;
        } else {
            bool ok = false;
            const qlonglong typed = static_cast<QLineEdit*>(editor)->text().toLongLong(&ok);
            // Nine digits at most: a value the dialog can compare with its limit.
            value = ok ? static_cast<int>(std::min<qlonglong>(typed, 999999999)) : 0;
        }
        open_ = nullptr;
        list_.CommitCell(index.row(), index.column(), value);
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        if (open_ == editor)
            open_ = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    void CommitOpenEditor() {
        if (QWidget* editor = open_) {
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }

private:
    MacroActionsEditor& list_;
    mutable QPointer<QWidget> open_;
};

MacroActionsEditor::MacroActionsEditor(Hooks hooks, QWidget* parent)
    : QTableWidget(0, 3, parent), hooks_(std::move(hooks)) {
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setColumnWidth(0, 61 * 3 / 2);
    setColumnWidth(1, 61);
    horizontalHeader()->setStretchLastSection(true);
    delegate_ = new ActionCellDelegate(*this, this);
    setItemDelegate(delegate_);
    connect(this, &QTableWidget::itemSelectionChanged, this, [this] {
        if (updating_)
            return;
        const QList<QTableWidgetItem*> selected = selectedItems();
        if (selected.isEmpty())
            rows_.selected.reset();
        else
            rows_.selected = static_cast<std::size_t>(selected.front()->row());
    });
}

void MacroActionsEditor::SetActions(std::vector<MacroAction> actions) {
    rows_.actions = std::move(actions);
    rows_.selected.reset();
    Refresh();
}

void MacroActionsEditor::ApplyLanguage(const TextLookup& lookup) {
    lookup_ = lookup;
    setHorizontalHeaderLabels({LanguageText(lookup_, u"IDS_MACRO_MACRO_ACTION_COLUME_KEYS"),
                               LanguageText(lookup_, u"IDS_MACRO_MACRO_ACTION_COLUME_ACTION"),
                               LanguageText(lookup_, u"IDS_MACRO_MACRO_ACTION_COLUME_DELAY")});
    Refresh();
}

void MacroActionsEditor::Refresh() {
    updating_ = true;
    setRowCount(static_cast<int>(rows_.actions.size()));
    for (std::size_t i = 0; i < rows_.actions.size(); ++i) {
        const std::array<QString, 3> cells = Cells(rows_.actions[i], lookup_);
        for (int c = 0; c < 3; ++c) {
            QTableWidgetItem* cell = item(static_cast<int>(i), c);
            if (cell == nullptr) {
                cell = new QTableWidgetItem;
                setItem(static_cast<int>(i), c, cell);
            }
            cell->setText(cells[static_cast<std::size_t>(c)]);
            if (c < 2)
                cell->setForeground(QColor(0xB4, 0xBA, 0xC4));
        }
    }
    if (rows_.selected && *rows_.selected < rows_.actions.size()) {
        selectRow(static_cast<int>(*rows_.selected));
        scrollToItem(item(static_cast<int>(*rows_.selected), 0));
    } else {
        clearSelection();
    }
    updating_ = false;
}

void MacroActionsEditor::SelectRow(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.actions.size()))
        rows_.selected.reset();
    else
        rows_.selected = static_cast<std::size_t>(row);
    Refresh();
    setFocus();
}

void MacroActionsEditor::DeleteSelected() {
    if (Recording() || !rows_.selected || *rows_.selected >= rows_.actions.size())
        return;
    const std::size_t at = *rows_.selected;
    rows_.actions.erase(rows_.actions.begin() + static_cast<std::ptrdiff_t>(at));
    if (rows_.actions.empty())
        rows_.selected.reset();
    else
        rows_.selected = std::min(at, rows_.actions.size() - 1);
    Refresh();
    emit Edited();
}

void MacroActionsEditor::ClearAll() {
    if (Recording() || rows_.actions.empty())
        return;
    if (!hooks_.messages->AskYesNo(LanguageString(lookup_, u"IDS_MACRO_ACTION_CLEAR_CONFIRM")))
        return;
    rows_.actions.clear();
    rows_.selected.reset();
    Refresh();
    emit Edited();
}

void MacroActionsEditor::MoveSelected(Move move) {
    if (Recording() || !rows_.selected || *rows_.selected >= rows_.actions.size())
        return;
    const std::size_t from = *rows_.selected, last = rows_.actions.size() - 1;
    std::size_t to = last;
    switch (move) {
    case Move::Top:
        to = 0;
        break;
    case Move::Up:
        to = from == 0 ? 0 : from - 1;
        break;
    case Move::Down:
        to = std::min(from + 1, last);
        break;
    case Move::Bottom:
        break;
    }
    const MacroAction moving = rows_.actions[from];
    rows_.actions.erase(rows_.actions.begin() + static_cast<std::ptrdiff_t>(from));
    rows_.actions.insert(rows_.actions.begin() + static_cast<std::ptrdiff_t>(to), moving);
    SelectRow(static_cast<int>(to));
    emit Edited();
}

void MacroActionsEditor::CommitOpenEditor() {
    delegate_->CommitOpenEditor();
}

void MacroActionsEditor::CommitCell(int row, int column, int value) {
    if (row < 0 || row >= static_cast<int>(rows_.actions.size()))
        return;
    MacroAction& a = rows_.actions[static_cast<std::size_t>(row)];
    bool changed = false;
    if (column == 0) {
        const KeyCode code = KeyNumberToCode(static_cast<KeyNumber>(value));
        if (code != kNoKey && KeyCodeToNumber(a.keyCode) != value) {
            a.keyCode = code;
            changed = true;
        }
    } else if (column == 1) {
        if (a.released != value) {
            a.released = static_cast<std::uint16_t>(value);
            changed = true;
        }
    } else {
        const TypedDelay delay = NormalizeTypedDelay(value);
        if (delay.overLimit)
            hooks_.messages->ShowInfo(DelayLimitText(lookup_));
        if (a.delayMs != delay.delayMs) {
            a.delayMs = delay.delayMs;
            changed = true;
        }
    }
    // The cells show what the row stores, whether or not it changed.
    const std::array<QString, 3> cells = Cells(a, lookup_);
    for (int c = 0; c < 3; ++c) {
        if (QTableWidgetItem* cell = item(row, c))
            cell->setText(cells[static_cast<std::size_t>(c)]);
    }
    if (changed)
        emit Edited();
}

} // namespace brindle
