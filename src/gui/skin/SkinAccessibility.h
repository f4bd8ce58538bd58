// What a screen reader or an automation tool reads from the skinned controls, and how they are
// worked without a mouse. A skinned button draws its caption and state from pictures, so nothing
// of it reaches the accessibility bus by itself: this gives each one a name (its accessible name,
// else its caption, else its tooltip), a role, its checked state and a press action, and lets it
// take the keyboard focus with Tab and show it with a mark in the skin's accent colour.
#pragma once

#include <QAccessible>
#include <QString>
#include <vector>

class QPainter;
class QRect;
class QWidget;

namespace brindle {

class CPngButton;

// Called by every skinned button as it is made: the focus policy, Enter as a press, and (once
// per program) the accessibility interface for the skinned buttons.
void MakeButtonAccessible(CPngButton* button);

// The name a control goes by, in the current language, and what it does now (an assigned key:
// "A: Key (B)"). Call it wherever the texts are (re)applied, so both follow a language change.
// An empty description leaves the button's tooltip as its description.
void SetAccessibleTexts(QWidget* control, const QString& name, const QString& description = {});

// The role a skinned button or picture control reports when it is not a plain push button
// (CheckBox for an on/off switch, RadioButton for one of a group). A button's IsSelected(), a
// picture's SetAccessibleChecked() is then its checked state.
void SetAccessibleRole(QWidget* control, QAccessible::Role role);

// The picture controls that act on a click (the lighting switch, arrows, hues, tools): Tab
// reaches them, Space and Enter click them, and they read as buttons with a press action.
void MakePictureAccessible(QWidget* picture);

// The checked state of an on/off control that has no state of its own (the lighting switch): set
// wherever the control's picture changes; tells a listening screen reader.
void SetAccessibleChecked(QWidget* control, bool checked);

// The focus mark: a dotted frame in the accent colour just inside `box`.
void DrawFocusMark(QPainter& painter, const QRect& box);

// How the arrow keys work within a group of controls.
enum class ArrowChoice {
    // The focus moves to the nearest member in the arrow's direction (the keys of the keyboard
    // picture).
    MovesFocus,
    // A group of radio buttons: the focus moves, and when the member it leaves was the chosen
    // one, the member it reaches is pressed and becomes the chosen one.
    FollowsFocus,
};

// Left, Right, Up and Down on a focused member of `members` move the focus to the nearest
// visible, enabled member in that direction, by where the members are in their window; at the
// group's edge the focus stays. The members share one window, which keeps the group; calling it
// again with the same `name` in that window replaces the group's members.
void GroupForArrows(const QString& name, const std::vector<QWidget*>& members, ArrowChoice choice);

// The visible, enabled, focusable member nearest to `from` in the direction of `arrow`
// (Qt::Key_Left, Key_Right, Key_Up or Key_Down) among those in line with it (sharing some of its
// height for Left and Right, of its width for Up and Down), or nullptr when none is.
QWidget* NearestInDirection(const QWidget* from, int arrow, const std::vector<QWidget*>& members);

// Orders Tab through the focusable, visible children of `window` as they read: by rows from top
// to bottom, left to right within a row.
void OrderTabsByPosition(QWidget* window);

} // namespace brindle
