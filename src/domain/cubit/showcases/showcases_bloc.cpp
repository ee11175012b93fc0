#include "domain/cubit/showcases/showcases_bloc.h"

namespace vel {

ShowcasesBloc::ShowcasesBloc() : state::Cubit<ShowcasesState>(ShowcasesHidden{}) {}

void ShowcasesBloc::setSteps(std::vector<ShowcaseStepKind> steps) {
    _steps = std::move(steps);
    emit(ShowcasesHidden{});
}

void ShowcasesBloc::start() {
    if (_steps.empty()) return;
    emit(ShowcasesShow{_steps.front(), 0});
}

void ShowcasesBloc::next() {
    const auto *shown = std::get_if<ShowcasesShow>(&state());
    if (!shown) return;
    const int index = shown->index + 1;
    if (index >= int(_steps.size())) {
        emit(ShowcasesHidden{});
        return;
    }
    emit(ShowcasesShow{_steps[size_t(index)], index});
}

void ShowcasesBloc::stop() { emit(ShowcasesHidden{}); }

} // namespace vel
