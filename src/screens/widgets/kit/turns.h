#pragma once

// Work that is too long for one turn of the loop (building a window's pages, say), cut into
// steps: each step runs in a turn of its own, in the order they were asked for, so that between
// two steps the loop paints and takes input. A step whose context object went away is skipped.

#include <QObject>
#include <functional>

namespace vel::kit {

void inTurnOfItsOwn(QObject *context, std::function<void()> step);
// The same, before the steps asked for so far: the next step of a piece of work whose own steps
// (asked for by its first one) are to follow it.
void inTurnBeforeOthers(QObject *context, std::function<void()> step);
// Work cut into steps by other means (a column filled in slices of its own timer) notes the end of
// each step here; and a step of either kind whose turn comes while another has just ended waits
// for the loop's next turn: timers that fall due together run in one turn of the loop, and two
// steps back to back would hold it as long as both.
void noteStepDone();
bool stepJustDone();
// Runs every step asked for so far and those they ask for in turn (tests that need the whole
// window at once).
void runPendingTurns();
int pendingTurns();

} // namespace vel::kit
