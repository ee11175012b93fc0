/*
 * Walks a list of steps by index and publishes either the step at that index or the hidden state;
 * an empty list or an index past the end gives hidden.
 */
#include "domain/cubit/showcases/showcases_bloc.h"

namespace vel {

ShowcasesBloc::ShowcasesBloc() : state::Cubit<ShowcasesState>(ShowcasesHidden{}) {}

void ShowcasesBloc::setSteps(std::vector<ShowcaseStepKind> steps) {
    _steps = std::move(steps);
    const auto *shown = std::get_if<ShowcasesShow>(&state());
    if (!shown) return;
    const int at = shown->index;
    if (at >= 0 && at < int(_steps.size())) emit(ShowcasesShow{_steps[size_t(at)], at});
    else emit(ShowcasesHidden{});
}

void ShowcasesBloc::start() {
    if (_steps.empty()) {
        emit(ShowcasesHidden{});
        return;
    }
    _index = 0;
    emit(ShowcasesShow{_steps.front(), 0});
}

void ShowcasesBloc::next() {
    if (_steps.empty()) {
        emit(ShowcasesHidden{});
        return;
    }
    // With two steps the index goes 0, 1, 2 and stays at 2, so further calls keep hiding.
    if (_index < int(_steps.size())) ++_index;
    if (_index < int(_steps.size())) emit(ShowcasesShow{_steps[size_t(_index)], _index});
    else emit(ShowcasesHidden{});
}

void ShowcasesBloc::stop() { emit(ShowcasesHidden{}); }

} // namespace vel
