#pragma once

// The tour of one-time hints: a list of steps, the step shown and its index. The shell sets the
// steps and starts the tour; a press on the dimmed background goes to the next step (a one-step
// tour ends); a missing target, a tap on the add button or a change of tab stops it. The holder
// keeps its own step index: it moves only on start and next.

#include "state/cubit.h"

#include <variant>
#include <vector>

namespace vel {

enum class ShowcaseStepKind { addTaskButton, calendarDay };

struct ShowcasesHidden {
    bool operator==(const ShowcasesHidden &) const = default;
};
struct ShowcasesShow {
    ShowcaseStepKind step = ShowcaseStepKind::addTaskButton;
    int index = 0;
    bool operator==(const ShowcasesShow &) const = default;
};
using ShowcasesState = std::variant<ShowcasesHidden, ShowcasesShow>;

class ShowcasesBloc : public state::Cubit<ShowcasesState> {
public:
    ShowcasesBloc();
    const std::vector<ShowcaseStepKind> &steps() const { return _steps; }
    bool isShowing() const { return std::holds_alternative<ShowcasesShow>(state()); }

    // ShowcasesSetSteps: replaces the steps. A shown tour shows the new list's step at the same
    // index, or hides when the new list is shorter; a hidden one stays hidden.
    void setSteps(std::vector<ShowcaseStepKind> steps);
    // ShowcasesStart: shows the first step (hidden with no steps).
    void start();
    // ShowcasesNext: the next step, or hidden past the last (the index stays there until the next
    // start).
    void next();
    // ShowcasesStop.
    void stop();

private:
    std::vector<ShowcaseStepKind> _steps;
    int _index = 0;
};

} // namespace vel
