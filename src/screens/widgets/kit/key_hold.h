#pragma once

// Keys typed while a field is on its way to the focus: a sheet that opens after a press, a row
// that unfolds. A keyboard delivers keys to whatever has the focus at that moment, and a field
// that takes the focus a turn of the loop later (once its dialog is shown) would miss the keys
// typed in between, the first word of a name typed at once. While held, every key press and
// release that reaches another widget is kept back (no shortcut acts on it) and handed to the
// field, in the order typed, as soon as the field has the focus; the keys typed after that follow
// them.
//
//   kit::holdKeysFor(form->nameField());   // before the sheet is shown
//
// The hold ends when the field has the focus and its keys are handed over, when the field goes,
// or when the person presses the mouse outside the field's window (the keys then go on to where
// the focus is, as they would have).

#include <QWidget>

namespace vel::kit {

void holdKeysFor(QWidget *field);

// Keys held at the moment for some field (for tests).
int heldKeyCount();

} // namespace vel::kit
