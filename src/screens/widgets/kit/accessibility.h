#pragma once

// What the views tell assistive technology, on top of what Qt tells by itself.
//
// The kit's accessible interface serves every button and every control that answers clicks
// (a clicked() or tapped() signal), and any widget given a role here:
// - its name is the accessible name, else its text, else its tool tip (an icon button says what
//   its tool tip says);
// - its actions do what a click does: "press" and, for a checkable control, "toggle" click it,
//   so the control's own handlers run (a toggle never only flips the check mark);
// - the role, the selected, checked, expanded and disabled states and an adjustable value are
//   set with the helpers below, as the screen's look changes.
// Text fields without a name are named by their hint (the hint stays their description too).
//
// installAccessibility() also draws the keyboard focus: a control reached with Tab, Shift+Tab or
// any key that moves focus gets a ring in the accent colour (both themes); a click does not.

#include <QAccessible>
#include <QString>
#include <functional>

class QWidget;

namespace vel::kit::a11y {

// Installs the interface factory, the naming of fields and the focus ring (once).
void installAccessibility();

// The role the control announces (a heading, a radio button, a status line...).
void setRole(QWidget *w, QAccessible::Role role);
// Selected: a destination, a tab, a row that shows the current value.
void setSelected(QWidget *w, bool selected);
// Checked (a switch, an exclusive choice); makes the control checkable.
void setChecked(QWidget *w, bool checked);
// Expanded or collapsed (a disclosure button).
void setExpanded(QWidget *w, bool expanded);
// A control a screen reader announces as disabled although it takes clicks (a row that shows but
// cannot be chosen), or as enabled again.
void setDisabled(QWidget *w, bool disabled);
// A text whose changes are announced as they happen (a status line): its role is a status bar
// and every change of its name tells the screen reader.
void setLiveRegion(QWidget *w);
// Tells a screen reader that a live region's text (or any control's name) changed.
void announceNameChange(QWidget *w);

// An adjustable control (a resize handle): its value, bounds and step; step(+1) runs for the
// increase action and step(-1) for the decrease action, while the control is enabled.
void setAdjustable(QWidget *w, std::function<void(int direction)> step);
void setValue(QWidget *w, double value, double minimum, double maximum, double step);

// The layer a dialog or menu stands on (its barrier, which holds the keys when no control of the
// content does): read as the dialog (or menu) it holds, named by the dialog's title (its heading,
// else the content's name, else its first text), modal, with the content under it. A content
// that is a dialog node of its own leaves the layer a plain pane with the same name.
void setDialogLayer(QWidget *layer, std::function<QWidget *()> content);

// Moves the keyboard focus to the next (or previous) control inside root that takes Tab, going
// round at the ends and never leaving root; false when root holds none.
bool focusWithin(QWidget *root, bool next);
// The same in the order the controls are laid out in (each widget's children as its layouts
// place them, nested layouts included, then the ones no layout places), whatever order they
// were made in: for a window whose sections are built late or rebuilt.
bool focusWithinInLayoutOrder(QWidget *root, bool next);

// Reading order for a screen laid out in columns side by side (a shell's column, a side column,
// the content, a planner). A column is a widget marked here; reading-order Tab inside root goes
// column by column from the left, and inside each column line by line from the top, each line
// from the left (a tall control beside short ones is a line of its own). A Tab stop in no marked
// column counts as a column of its own.
void setReadingColumn(QWidget *column);
// Moves the keyboard focus to the next (or previous) Tab stop inside root in that order, going
// round at the ends; false when root holds none.
bool focusInReadingOrder(QWidget *root, bool next);

// A control that shows its own keyboard focus (a list that rings the row the keys are on) gets
// no ring from installAccessibility() while shows() answers true; ownFocusLookChanged() asks again.
void setOwnFocusLook(QWidget *w, std::function<bool()> shows);
void ownFocusLookChanged(QWidget *w);

// Whether the last input was the keyboard (the focus ring shows only then).
bool keyboardInput();

} // namespace vel::kit::a11y
