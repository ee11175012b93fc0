#pragma once

// The tour of one-time hints: a list of steps, the step shown and its index. The shell sets the
// steps and starts the tour; a press on the dimmed background goes to the next step (a one-step
// tour ends); a missing target, a tap on the add button or a change of tab stops it.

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

    // ShowcasesSetSteps: the tour to run next (a running one stops).
    void setSteps(std::vector<ShowcaseStepKind> steps);
    // ShowcasesStart: shows the first step, when there is one.
    void start();
    // ShowcasesNext: the next step, or the end of the tour after the last.
    void next();
    // ShowcasesStop.
    void stop();

private:
    std::vector<ShowcaseStepKind> _steps;
};

} // namespace vel
