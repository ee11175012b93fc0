#pragma once

// The page shown of the introductory pages before sign-in: the one owner of its index.

#include "state/cubit.h"

#include <QList>
#include <algorithm>
#include <QString>

namespace vel {

struct PageViewModel {
    QString title;
    QString body;
    QString animationAsset;
    bool operator==(const PageViewModel &) const = default;
};

struct OnBoardingState {
    int index = 0;
    OnBoardingState copyWith(int newIndex) const { return OnBoardingState{newIndex}; }
    bool operator==(const OnBoardingState &) const = default;
};

class OnBoardingCubit : public state::Cubit<OnBoardingState> {
public:
    explicit OnBoardingCubit(QList<PageViewModel> pages)
        : state::Cubit<OnBoardingState>(OnBoardingState{}), _pages(std::move(pages)) {}
    const QList<PageViewModel> &pages() const { return _pages; }
    // The visible page changed; an index outside the pages is brought to the nearest one.
    void onPageChanged(int index) {
        if (_pages.isEmpty()) return;
        emit(state().copyWith(std::clamp(index, 0, int(_pages.size()) - 1)));
    }

private:
    QList<PageViewModel> _pages;
};

} // namespace vel
