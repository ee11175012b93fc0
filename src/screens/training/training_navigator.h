#pragma once

// The Training tab: the training sidebar (six sections) beside a nested navigator that holds
// "/" and at most one section above it. Nothing is built before the page is first shown.

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QHBoxLayout;
class QStackedWidget;

namespace vel::kit {
class Navigator;
}

namespace vel::training {

struct TrainingSection {
    QString route;
    const char *textKey;
    QString icon;
};
const QList<TrainingSection> &trainingSections();

// The sidebar: one entry per section, the current one marked.
class DesktopTrainingSidebar : public QWidget {
    Q_OBJECT
public:
    DesktopTrainingSidebar(std::function<void(const QString &)> open, QWidget *parent = nullptr);
    void setCurrent(const QString &route);
    void setOpener(std::function<void(const QString &)> open) { _open = std::move(open); }
    QString current() const { return _current; }
    QList<QAbstractButton *> entries() const { return _entries; }

protected:
    void changeEvent(QEvent *e) override;

private:
    std::function<void(const QString &)> _open;
    QString _current;
    QList<QAbstractButton *> _entries;
};

// What the training screens reach outside the tab (any may be absent).
struct TrainingHooks {
    std::function<void()> openCalendarTab;
};

class DesktopTrainingNavigator : public QWidget {
    Q_OBJECT
public:
    DesktopTrainingNavigator(DesktopTrainingSidebar *sidebar, TrainingHooks hooks, QWidget *parent = nullptr);
    // Builds the nested navigator on first use.
    void ensureOpened();
    bool opened() const { return _navigator != nullptr; }
    void openSection(const QString &route);
    void openStart() { openSection(QStringLiteral("/education_screen")); }
    // Shows a board over the open section.
    void openBoard(const QString &uid, const QString &name);
    kit::Navigator *navigator() const { return _navigator; }
    QString currentRoute() const { return _current; }
    bool busy() const { return _busy; }

protected:
    void showEvent(QShowEvent *) override;
    // A new interface language builds the open section again in it.
    void changeEvent(QEvent *e) override;

Q_SIGNALS:
    void sectionChanged(const QString &route);

private:
    QWidget *makeSection(const QString &route, QWidget *parent);
    DesktopTrainingSidebar *_sidebar;
    TrainingHooks _hooks;
    QStackedWidget *_stack = nullptr;
    kit::Navigator *_navigator = nullptr;
    QString _current;
    bool _busy = false;
    bool _rebuildPending = false;
    // Builds the shown section again (after a change of the language or the look).
    void rebuildSection();
};

// The parts the home shell places: the sidebar in its panel, the navigator beside it under a
// header that carries the panel toggle. All absent when the training services are not there.
struct TrainingRootParts {
    QWidget *panel = nullptr;
    QWidget *body = nullptr;
    QHBoxLayout *header = nullptr;
};
TrainingRootParts makeTrainingRoot(QWidget *parent, TrainingHooks hooks = {});

} // namespace vel::training
