#pragma once

// The walker: opens a screen, clicks every visible, enabled control on it (buttons, sidebar
// items, menu rows, anything with a clicked() or tapped() signal, and every link of a label),
// each from a fresh state, and reports each control whose click had no effect it could observe.
// An effect is any of: a widget appeared, went or changed its text, size, check, enabled state
// or fade; a window or popup opened; a navigator's routes changed; a probe's value changed (the
// URL opener, the clipboard, the database, a state holder...). Controls that a click opens
// (menu rows, dialog buttons) are walked too, down to the screen's depth, each by replaying the
// clicks that led to it on a fresh state.
//
// Adding a screen to a walk:
//
//   walker::Screen s;
//   s.name = "Tasks";
//   s.open = [&] { return world.openHomeAt(HomeRootScreen::tasks); };   // a fresh window
//   s.close = [&] { world.closeWindow(); };
//   const auto findings = w.walk(s);
//   EXPECT_TRUE(findings.empty()) << walker::describe(findings);
//
// Every state the walk reaches is also read as a screen reader reads it: a focusable or clickable
// control without an accessible name (through its QAccessible interface) is counted, and is a
// finding too, with the label "(no accessible name)", while failOnUnnamed is on (the default;
// VELORA_WALKER_NAMES=0 leaves the names to the count). unnamedSeen() counts them either way.
//
// Exempting a control: add an entry to the list handed to the Walker, with the screen ("*" for
// any), a part of the control's path or object name, and the reason it has no effect to see.

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace vel::test::walker {

struct Exemption {
    QString screen;  // "*": every screen
    QString control; // a part of the control's path (object names are part of it)
    QString reason;
};

// A value outside the widget tree; a change of its text counts as an effect.
struct Probe {
    QString name;
    std::function<QString()> value;
};

struct Screen {
    QString name;
    std::function<QWidget *()> open; // builds a fresh state and returns its window
    std::function<void()> close;     // takes the state down again
    int depth = 2;                   // 1: the screen's own controls; 2: also what their clicks open
};

struct Finding {
    QString screen;
    QStringList trail; // the clicks that led to the control
    QString control;   // its path
    QString label;     // its text, tool tip or link
};

// One clickable thing on the screen: a widget, or one link of a label.
struct Control {
    QString path;
    QString label;
    QPointer<QWidget> widget;
    QString href; // a link of a label; empty for a widget
};

class Walker {
public:
    Walker(std::vector<Exemption> exemptions, std::vector<Probe> probes);

    std::vector<Finding> walk(const Screen &screen);

    // Every control clicked so far, by path, and the exempted ones with their reasons.
    const QStringList &clicked() const { return _clicked; }
    const QStringList &skipped() const { return _skipped; }

    // The clickable controls of the visible windows now.
    static std::vector<Control> controls();
    // The focusable or clickable controls of the visible windows now without an accessible name
    // (path and class), and how many such controls there are in all.
    static std::vector<Control> unnamedControls(int *total = nullptr);
    // Distinct unnamed controls found so far, and distinct controls checked.
    int unnamedSeen() const { return int(_unnamedSeen.size()); }
    int namedChecked() const { return int(_checkedNames.size()); }
    bool failOnUnnamed = qEnvironmentVariable("VELORA_WALKER_NAMES") != QStringLiteral("0");

    // The observable state: widget tree, windows, navigators and probes.
    QSet<QString> signature() const;

    int settleMs = 120;  // the screen counts as settled after this long without a change
    int effectMs = 1200; // how long a click has to show an effect
    int appearMs = 5000; // how long a control on a replayed path may take to show

private:
    struct Pending {
        QStringList trail;
        std::vector<Control> candidates;
        int depth;
    };
    const Exemption *exemptionFor(const QString &screen, const QString &path) const;
    std::optional<Control> awaitControl(const QString &path);
    bool replay(const QStringList &trail);
    void settle();
    static void click(const Control &c);

    std::vector<Exemption> _exemptions;
    std::vector<Probe> _probes;
    void checkNamesNow(const Screen &screen, const QStringList &trail, std::vector<Finding> &out);
    QSet<QString> _visited;
    QSet<QString> _unnamedSeen;
    QSet<QString> _checkedNames;
    QStringList _clicked;
    QStringList _skipped;
};

QString describe(const std::vector<Finding> &findings);

} // namespace vel::test::walker
