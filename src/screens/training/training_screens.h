#pragma once

// The section screens of the Training tab and what they share: the screen factory the training
// navigator uses, and the helpers that keep a state holder alive while its work runs.

#include "core/async/async.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace vel::training {

struct TrainingScreenHooks {
    std::function<void()> openStart;                                        // back to "Start with Velora"
    std::function<void()> openCalendarTab;                                  // the home's Calendar tab (may be absent)
    std::function<void(const QString &uid, const QString &name)> openBoard; // a board over the course
};

// The screen of a section route, or nullptr for an unknown route.
QWidget *makeTrainingSection(const QString &route, QWidget *parent, const TrainingScreenHooks &hooks);
QWidget *makeEducationScreen(QWidget *parent, const TrainingScreenHooks &hooks);
QWidget *makeLifeStrategyScreen(QWidget *parent, const TrainingScreenHooks &hooks);
QWidget *makeProductivityScreen(QWidget *parent);
QWidget *makeTaskMasterScreen(QWidget *parent);
QWidget *makeVideoCourseScreen(bool upgrade, QWidget *parent);
// The productivity page and the remote-business course pushed on another tab (the daily
// productivity notification opens the first on Settings): a page with a header and a back
// arrow. None for other routes, or without the services.
QWidget *makeTrainingRoutePage(const QString &route, QWidget *parent);

// The task master grid: columns for a width (cards at most 320 wide, 16 apart).
int taskMasterColumns(int width);
// The date chip of a task master row: "Date" for an open term, else the term as task rows show
// it, in the interface language.
QString taskMasterDateTitle(const QDateTime &begin, const QDateTime &end);
// The lesson grid of a video course: floor(width / 300) columns, 1 to 3.
int lessonGridColumns(int width);

namespace detail {
template <class H, class T>
QCoro::Task<> keepWhile(std::shared_ptr<H> holder, QCoro::Task<T> task, std::function<void(T)> then) {
    T value = co_await std::move(task);
    if (then) then(value);
}
template <class H>
QCoro::Task<> keepWhileVoid(std::shared_ptr<H> holder, QCoro::Task<> task, std::function<void()> then) {
    co_await std::move(task);
    if (then) then();
}
} // namespace detail

// Runs a task of holder to its end even when the view that started it goes away first, then
// (only while guard lives) then.
template <class H, class T>
void runHeld(std::shared_ptr<H> holder, QCoro::Task<T> task, QObject *guard, std::function<void(T)> then = {}) {
    QPointer<QObject> alive(guard);
    std::function<void(T)> guarded = [alive, then](T v) {
        if (alive && then) then(v);
    };
    async::detach(detail::keepWhile<H, T>(std::move(holder), std::move(task), std::move(guarded)),
                  QStringLiteral("Training step"));
}
template <class H>
void runHeld(std::shared_ptr<H> holder, QCoro::Task<> task, QObject *guard, std::function<void()> then = {}) {
    QPointer<QObject> alive(guard);
    std::function<void()> guarded = [alive, then] {
        if (alive && then) then();
    };
    async::detach(detail::keepWhileVoid<H>(std::move(holder), std::move(task), std::move(guarded)),
                  QStringLiteral("Training step"));
}

// Set when the shown section is built again in its place (after a change of the look or the
// language) until a page of it takes over what the user wrote there, or another section opens.
bool &sectionBuiltAgain();

// Keeps a state holder for the life of owner.
template <class H>
std::shared_ptr<H> ownHolder(QObject *owner, std::shared_ptr<H> holder) {
    struct Keeper final : QObject {
        explicit Keeper(QObject *o, std::shared_ptr<H> h) : QObject(o), held(std::move(h)) {}
        std::shared_ptr<H> held;
    };
    new Keeper(owner, holder);
    return holder;
}

} // namespace vel::training
