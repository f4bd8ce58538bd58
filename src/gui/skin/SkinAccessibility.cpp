/*
 * Gives the skinned controls a screen-reader interface and keyboard behaviour. A factory installed
 * on first use builds interface objects for CPngButton and CPictureStatic; these read a role and a
 * checked state that the window stores as dynamic properties on each control. One shared event
 * filter turns Enter and Return (and, for pictures, Space) into clicks. Per-window ArrowGroup
 * objects move the focus with the arrow keys to the nearest member on screen and can carry the
 * choice along. OrderTabsByPosition makes the tab order follow the layout, and DrawFocusMark shows
 * which control has the focus.
 */
#include "gui/skin/SkinAccessibility.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include <QAccessibleWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QWidget>

#include "core/skin/SkinColours.h"
#include "gui/skin/CPictureStatic.h"
#include "gui/skin/CPngButton.h"

namespace brindle {

namespace {

// The property that holds a skinned control's role, when it is not a push button, and the
// checked state of a picture control.
constexpr char kRoleProperty[] = "brindleAccessibleRole";
constexpr char kCheckedProperty[] = "brindleAccessibleChecked";

// Controls never given a role read as push buttons. The property holds the role enum as an int.
QAccessible::Role RoleOf(const QWidget* control) {
    const QVariant role = control->property(kRoleProperty);
    return role.isValid() ? static_cast<QAccessible::Role>(role.toInt()) : QAccessible::Button;
}

bool Toggles(QAccessible::Role role) {
    return role == QAccessible::CheckBox || role == QAccessible::RadioButton;
}

QString WithoutMnemonic(QString text) {
    // "&Apply" reads "Apply"; "&&" is a literal ampersand.
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'&')
            text.remove(i, 1);
    }
    return text.simplified();
}

class PngButtonAccessible : public QAccessibleWidget {
public:
    explicit PngButtonAccessible(CPngButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    CPngButton* Button() const { return static_cast<CPngButton*>(widget()); }

    QAccessible::Role role() const override {
        // A checkable button with no role set reads as a check box; a role set explicitly always
        // wins.
        if (Button()->isCheckable() && !Button()->property(kRoleProperty).isValid())
            return QAccessible::CheckBox;
        return RoleOf(Button());
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        CPngButton* button = Button();
        const QAccessible::Role r = role();
        const bool toggles =
            r == QAccessible::CheckBox || r == QAccessible::RadioButton || button->isCheckable();
        if (toggles) {
            s.checkable = true;
            // Selection counts as checked too, so a key marked with SetSelected reads as checked
            // even though it is not Qt-checkable.
            s.checked = button->isChecked() || button->IsSelected();
        } else if (button->IsSelected()) {
            // A key with an assignment, a chosen entry of a group of push buttons.
            s.selectable = true;
            s.selected = true;
            s.checkable = true;
            s.checked = true;
        }
        s.pressed = button->isDown();
        return s;
    }

    QString text(QAccessible::Text t) const override {
        CPngButton* button = Button();
        switch (t) {
        case QAccessible::Name: {
            // The name falls back in order: the set accessible name, then the caption without its
            // mnemonic ampersand, then the tooltip. A button with no caption and the tooltip
            // "Delete" is read as "Delete".
            if (!button->accessibleName().isEmpty())
                return button->accessibleName();
            const QString caption = WithoutMnemonic(button->text());
            if (!caption.isEmpty())
                return caption;
            return button->TooltipText().simplified();
        }
        case QAccessible::Description: {
            if (!button->accessibleDescription().isEmpty())
                return button->accessibleDescription();
            const QString tip = button->TooltipText().simplified();
            // The tooltip is dropped as the description when it already served as the name, so it
            // is not read twice.
            return tip == text(QAccessible::Name) ? QString() : tip;
        }
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QStringList actionNames() const override {
        QStringList names;
        // Disabled or hidden buttons offer no action of their own. Push buttons offer press, and
        // every other role offers toggle.
        if (widgetEnabled())
            names << (role() == QAccessible::Button ? pressAction() : toggleAction());
        return names + QAccessibleWidget::actionNames();
    }

    // The enabled and visible check runs when the action is requested, not when the queued click
    // later runs.
    void doAction(const QString& name) override {
        if (!widgetEnabled())
            return;
        // Queued: a click that opens a modal dialog would otherwise hold the answer to the
        // screen reader until the dialog closes.
        if (name == pressAction() || name == toggleAction())
            QMetaObject::invokeMethod(Button(), &QAbstractButton::click, Qt::QueuedConnection);
        else
            QAccessibleWidget::doAction(name);
    }

    QStringList keyBindingsForAction(const QString& name) const override {
        // Space is reported because QAbstractButton clicks on Space itself; Enter and Return come
        // from the KeyPresses filter.
        if (name == pressAction() || name == toggleAction())
            return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

private:
    bool widgetEnabled() const { return widget()->isEnabled() && widget()->isVisible(); }
};

// This is the single click path for pictures, used by key presses, arrow groups and screen-reader
// actions. A disabled picture emits nothing.
void ClickPicture(CPictureStatic* picture) {
    if (picture->isEnabled())
        emit picture->Clicked(picture->ControlId());
}

// A picture that acts on a click: a button (or the role it was given) with a press action.
class PictureAccessible : public QAccessibleWidget {
public:
    explicit PictureAccessible(CPictureStatic* picture)
        : QAccessibleWidget(picture, QAccessible::Button) {}

    CPictureStatic* Picture() const { return static_cast<CPictureStatic*>(widget()); }

    QAccessible::Role role() const override { return RoleOf(widget()); }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (Toggles(role())) {
            s.checkable = true;
            // Pictures keep no checked state of their own, so it comes from the property set by
            // SetAccessibleChecked; an unset property reads as false.
            s.checked = widget()->property(kCheckedProperty).toBool();
        }
        return s;
    }

    QString text(QAccessible::Text t) const override {
        // Only the explicitly set name is used, since a picture has no caption to fall back on.
        if (t == QAccessible::Name)
            return widget()->accessibleName();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled())
            names << (Toggles(role()) ? toggleAction() : pressAction());
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name == pressAction() || name == toggleAction()) {
            CPictureStatic* picture = Picture();
            // The picture is the context object, so Qt drops the queued call if the picture is
            // deleted before it runs. ClickPicture checks enabled at that later time.
            QMetaObject::invokeMethod(
                picture, [picture] { ClickPicture(picture); }, Qt::QueuedConnection);
        } else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* SkinFactory(const QString& className, QObject* object) {
    // Qt asks factories by the meta-object class name, which includes the namespace. Returning
    // nullptr for other classes leaves them to Qt's built-in interfaces.
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("brindle::CPngButton"))
        return new PngButtonAccessible(static_cast<CPngButton*>(object));
    if (className == QLatin1String("brindle::CPictureStatic"))
        return new PictureAccessible(static_cast<CPictureStatic*>(object));
    return nullptr;
}

void InstallFactoryOnce() {
    // A function-local static is initialised once, so every button and picture that calls this
    // installs the factory only a single time.
    static const bool installed = [] {
        QAccessible::installFactory(SkinFactory);
        return true;
    }();
    (void)installed;
}

bool IsPressKey(const QEvent* event, bool withSpace) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Any modifier other than the keypad one rejects the key, so Ctrl+Enter reaches the control
    // untouched. The keypad Enter key carries the keypad modifier and still counts.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
           (withSpace && key->key() == Qt::Key_Space);
}

// Enter and Return press a focused skinned button as Space does; Space, Enter and Return click a
// focused picture control.
class KeyPresses : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (auto* picture = qobject_cast<CPictureStatic*>(watched)) {
            if (!IsPressKey(event, true))
                return false;
            ClickPicture(picture);
            return true;
        }
        // Buttons are not checked for Space, since QAbstractButton handles Space itself.
        if (!IsPressKey(event, false))
            return false;
        auto* button = static_cast<CPngButton*>(watched);
        if (!button->isEnabled())
            return false;
        button->click();
        // Returning true ends delivery, so the key does not go on to the button or its parent
        // widgets.
        return true;
    }
};

KeyPresses& PressFilter() {
    // One filter object serves every control and lives until the program exits. Controls only hold
    // a pointer to it.
    static KeyPresses filter;
    return filter;
}

bool IsArrow(int key) {
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// Whether a member of a radio-like group is the chosen one, as a screen reader reads it.
bool IsChosen(QWidget* control) {
    // Reading through the accessibility interface gives one answer for both kinds of control:
    // buttons report checked or selected, and pictures report the checked property.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(control);
    return read != nullptr && read->state().checked;
}

void Press(QWidget* control) {
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        if (button->isEnabled())
            button->click();
    } else if (auto* picture = qobject_cast<CPictureStatic*>(control)) {
        ClickPicture(picture);
    }
}

// The arrow keys within one group of controls; a child of the members' window, named by the
// group.
class ArrowGroup : public QObject {
public:
    // Parenting the group to the window ties its lifetime to the window. The object name lets
    // GroupForArrows find the group again.
    ArrowGroup(QWidget* window, const QString& name) : QObject(window) { setObjectName(name); }

    void SetMembers(const std::vector<QWidget*>& members, ArrowChoice choice) {
        // Filters on the previous members are removed first, so regrouping leaves no doubled
        // filters. QPointer skips members that have already been deleted.
        for (const QPointer<QWidget>& member : members_)
            if (member)
                member->removeEventFilter(this);
        members_.clear();
        for (QWidget* member : members) {
            // Null entries are skipped, so callers may pass a list with gaps.
            if (member == nullptr)
                continue;
            members_.emplace_back(member);
            member->installEventFilter(this);
        }
        choice_ = choice;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (!IsArrow(key->key()) || (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        auto* from = static_cast<QWidget*>(watched);
        std::vector<QWidget*> members;
        for (const QPointer<QWidget>& member : members_)
            if (member)
                members.push_back(member);
        if (QWidget* to = NearestInDirection(from, key->key(), members)) {
            // Whether the member is chosen is read before the focus moves. In FollowsFocus mode,
            // leaving the chosen member presses the next one, as radio buttons do; leaving an
            // unchosen member only moves the focus.
            const bool carriesTheChoice = choice_ == ArrowChoice::FollowsFocus && IsChosen(from);
            to->setFocus(Qt::TabFocusReason);
            if (carriesTheChoice)
                Press(to);
        }
        // At the group's edge the arrow goes nowhere else either: the focus stays in the group.
        return true;
    }

private:
    std::vector<QPointer<QWidget>> members_;
    ArrowChoice choice_ = ArrowChoice::MovesFocus;
};

QRect PlaceIn(const QWidget* control, const QWidget* window) {
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

} // namespace

void GroupForArrows(const QString& name, const std::vector<QWidget*>& members, ArrowChoice choice) {
    // The window comes from the first non-null member. With none, the call does nothing and any
    // existing group stays as it was.
    const auto first =
        std::find_if(members.begin(), members.end(), [](QWidget* w) { return w != nullptr; });
    if (first == members.end())
        return;
    QWidget* window = (*first)->window();
    ArrowGroup* group = nullptr;
    // A group of the same name on this window is reused, so calling again replaces its members
    // rather than adding a second filter.
    for (QObject* child : window->children())
        if (auto* existing = dynamic_cast<ArrowGroup*>(child);
            existing && child->objectName() == name)
            group = existing;
    if (group == nullptr)
        group = new ArrowGroup(window, name);
    group->SetMembers(members, choice);
}

QWidget* NearestInDirection(const QWidget* from, int arrow, const std::vector<QWidget*>& members) {
    if (from == nullptr || !IsArrow(arrow))
        return nullptr;
    const QWidget* window = from->window();
    const QRect a = PlaceIn(from, window);
    const bool horizontal = arrow == Qt::Key_Left || arrow == Qt::Key_Right;
    const int sign = arrow == Qt::Key_Right || arrow == Qt::Key_Down ? 1 : -1;
    // How far past `from` a point lies in the arrow's direction (negative: behind it).
    auto beyondEdge = [&](QPoint p) {
        if (horizontal)
            return sign > 0 ? p.x() - a.right() : a.left() - p.x();
        return sign > 0 ? p.y() - a.bottom() : a.top() - p.y();
    };
    QWidget* best = nullptr;
    long bestScore = 0;
    for (QWidget* candidate : members) {
        // Only visible, enabled, tab-focusable controls in the same window can receive the focus.
        if (candidate == nullptr || candidate == from || !candidate->isVisible() ||
            !candidate->isEnabled() || !(candidate->focusPolicy() & Qt::TabFocus) ||
            candidate->window() != window)
            continue;
        const QRect b = PlaceIn(candidate, window);
        // Its centre must lie past the edge of `from`: a neighbour in the same row is not "below"
        // because the skin placed it a pixel lower.
        if (beyondEdge(b.center()) <= 0)
            continue;
        // A candidate must overlap the source's columns for Up and Down, or its rows for Left and
        // Right; a control wholly off to the side is never reached.
        const bool inLine = horizontal ? b.top() <= a.bottom() && b.bottom() >= a.top()
                                       : b.left() <= a.right() && b.right() >= a.left();
        if (!inLine)
            continue;
        const QPoint d = b.center() - a.center();
        const long along = horizontal ? std::abs(d.x()) : std::abs(d.y());
        const long across = horizontal ? std::abs(d.y()) : std::abs(d.x());
        // Going sideways costs more than going on: Down from Q reaches A, not Caps Lock.
        const long score = along + 2 * across;
        // On a tie, the earlier member in the list is kept.
        if (best == nullptr || score < bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    return best;
}

void MakeButtonAccessible(CPngButton* button) {
    InstallFactoryOnce();
    // Tab reaches it; a click does not take the focus from where the user types.
    button->setFocusPolicy(Qt::TabFocus);
    button->installEventFilter(&PressFilter());
}

void MakePictureAccessible(QWidget* picture) {
    InstallFactoryOnce();
    picture->setFocusPolicy(Qt::TabFocus);
    // A picture has no paint of its own to draw the mark in: the style sheet draws it.
    picture->setStyleSheet(QStringLiteral("QLabel:focus { border: 1px dotted %1; }")
                               .arg(QColor::fromRgb(skincolour::kAccent).name()));
    picture->installEventFilter(&PressFilter());
}

void SetAccessibleChecked(QWidget* control, bool checked) {
    // Unchanged values send nothing. An unset property reads as false, so clearing a control that
    // was never checked does nothing.
    if (!control || control->property(kCheckedProperty).toBool() == checked)
        return;
    control->setProperty(kCheckedProperty, checked);
    QAccessible::State changed;
    // The state object marks which state changed, not its new value; readers ask state() for the
    // value.
    changed.checked = true;
    QAccessibleStateChangeEvent event(control, changed);
    QAccessible::updateAccessibility(&event);
}

void SetAccessibleTexts(QWidget* control, const QString& name, const QString& description) {
    if (!control)
        return;
    if (control->accessibleName() != name)
        control->setAccessibleName(name);
    if (control->accessibleDescription() != description)
        control->setAccessibleDescription(description);
}

void SetAccessibleRole(QWidget* control, QAccessible::Role role) {
    // A null control is ignored. The stored role is read by RoleOf and by
    // PngButtonAccessible::role.
    if (control)
        control->setProperty(kRoleProperty, static_cast<int>(role));
}

void DrawFocusMark(QPainter& painter, const QRect& box) {
    // Saving and restoring leaves the caller's pen, brush and opacity as they were. Opacity is
    // forced to 1 so that an overlay opacity left behind does not fade the mark.
    painter.save();
    QPen pen(QColor::fromRgb(skincolour::kAccent));
    pen.setWidth(1);
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.setOpacity(1.0);
    // On a 40 by 20 button the mark's rectangle starts at (1, 1) and measures 37 by 17, inside the
    // button's edge.
    painter.drawRect(box.adjusted(1, 1, -2, -2));
    painter.restore();
}

void OrderTabsByPosition(QWidget* window) {
    if (!window)
        return;
    std::vector<QWidget*> controls;
    for (QWidget* child : window->findChildren<QWidget*>()) {
        // Only controls reachable by Tab that belong to this window itself are ordered; controls
        // in any other top-level window are left out.
        if (child->focusPolicy() & Qt::TabFocus && child->window() == window)
            controls.push_back(child);
    }
    // Rows: down the window by top edge, a control within a few pixels of a row's first top
    // still in that row (skinned controls are rarely aligned to the pixel); then each row left
    // to right.
    constexpr int kRowSlack = 6;
    auto place = [window](QWidget* w) { return w->mapTo(window, QPoint(0, 0)); };
    // The stable sort keeps the children's existing order for equal tops.
    std::stable_sort(controls.begin(), controls.end(),
                     [&](QWidget* a, QWidget* b) { return place(a).y() < place(b).y(); });
    for (size_t rowStart = 0; rowStart < controls.size();) {
        const int top = place(controls[rowStart]).y();
        size_t rowEnd = rowStart + 1;
        // Rows are measured from the row's first top, not chained. Tops of 10, 14, 17 and 30 give
        // the rows {10, 14}, {17} and {30}, because 17 is 7 below 10.
        while (rowEnd < controls.size() && place(controls[rowEnd]).y() - top <= kRowSlack)
            ++rowEnd;
        std::stable_sort(controls.begin() + static_cast<std::ptrdiff_t>(rowStart),
                         controls.begin() + static_cast<std::ptrdiff_t>(rowEnd),
                         [&](QWidget* a, QWidget* b) { return place(a).x() < place(b).x(); });
        rowStart = rowEnd;
    }
    // Chaining each pair of neighbours sets the whole order; with fewer than two controls the loop
    // does nothing.
    for (size_t i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(controls[i - 1], controls[i]);
}

} // namespace brindle
