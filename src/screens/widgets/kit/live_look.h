#pragma once

// The look of the running application follows the theme and the text size at once. Views build
// their style sheets, palettes and tinted icons from the look in force when they are made; when
// the look changes, every widget's colours of the old look become the same colours of the new
// one (a text colour maps by the text roles, a fill by the surface roles), and every font and
// style-sheet font size the text size scaled is scaled again, so an open or cached screen draws
// as it would when built afresh with the new settings.

#include <QWidget>
#include <functional>

namespace vel::kit {

// The scale the text size gives the kit's fonts: the body size over the normal body size.
double textScale();

// Applies the look in force to the window (palette, body font, the generated style sheet) and to
// the application, and from then on after every change of the theme or the text size, then
// brings every other widget of the application from the old look to the new one. The window
// takes its look until it goes.
void followLook(QWidget &window);

// Runs `restyle` after every change of the theme or the text size, once the windows and the
// widgets took the new look, for as long as `widget` lives: for what a view builds from the look
// in a way no colour or size map can follow (a page rebuilt, colours chosen by state).
void onLookChange(QWidget *widget, std::function<void()> restyle);

// Tells the look's listeners when the look in force is not the one last applied: the theme and
// the text size are read from the settings of the signed-in account, which change without a
// notice when the account goes or comes. A page is built after this, so it is never taken for
// one of the old look. Answers whether the look had drifted.
bool catchUpWithLook();

// Brings every widget (the followed windows aside) from the look last applied to the one in
// force now; answers how many widgets changed. followLook does this on every change.
int restyleForCurrentLook();

} // namespace vel::kit
