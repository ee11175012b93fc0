/*
 * Finds controls whose click changes nothing that can be observed, and controls a screen reader
 * could not name. Widgets are identified by path strings rather than pointers, because the screen
 * is closed and rebuilt between clicks and no widget survives that. For each candidate, walk()
 * opens the screen, replays the trail of earlier clicks, takes a signature of the state, clicks,
 * and polls until the signature, the focus or the modal flag differs. Controls that a click brings
 * up join a queue with that click added to their trail. Visited paths stay with the Walker, so one
 * instance used for several screens does not click the same path twice.
 */
#include "features/walker/ui_walker.h"

#include "screens/widgets/kit/navigator.h"

#include <algorithm>
#include <QAbstractButton>
#include <QAccessible>
#include <QFocusFrame>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <map>
#include <optional>

namespace vel::test::walker {

namespace {

// Builds one path step from class, object name and index: the second QPushButton named ok under a
// parent becomes QPushButton:ok[1]. Exemptions and trails match against this text, so a change of
// format breaks both.
QString segment(const QWidget *w, int index) {
    QString s = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) s += QLatin1Char(':') + w->objectName();
    return s + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

QString key(const QWidget *w) {
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(':') + w->objectName();
}

// The visible top-level windows, each with its path segment.
std::vector<std::pair<QWidget *, QString>> windows() {
    std::vector<std::pair<QWidget *, QString>> out;
    std::map<QString, int> seen;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        // The number counts visible windows of the same class and name, so a hidden window does
        // not shift the others. This differs from visit(), where hidden siblings use up a number.
        out.emplace_back(w, segment(w, seen[key(w)]++));
    }
    return out;
}

// Visits every visible widget under root with its path.
void visit(QWidget *root, const QString &path, const std::function<void(QWidget *, const QString &)> &f) {
    // The root is reported without a visibility check of its own; windows() and the recursion
    // below pass in visible widgets.
    f(root, path);
    std::map<QString, int> seen;
    for (QObject *o : root->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        // The keyboard focus ring follows the focus; it is no part of a screen.
        if (!w || w->isWindow() || qobject_cast<QFocusFrame *>(w)) continue;
        // The number is taken before the visibility check, so a widget keeps its path when a
        // sibling before it shows or hides. With three alike buttons and the first one hidden, the
        // other two are still [1] and [2].
        const int index = seen[key(w)]++;
        if (!w->isVisible()) continue;
        visit(w, path + QLatin1Char('/') + segment(w, index), f);
    }
}

// The attribute on any ancestor rules the widget out, as mouse events then pass the whole subtree
// by. A control whose centre is covered by a sibling, or lies outside its window, is refused too,
// because childAt() finds something else or nothing there.
bool takesClicks(QWidget *w) {
    for (QWidget *p = w; p; p = p->parentWidget())
        if (p->testAttribute(Qt::WA_TransparentForMouseEvents)) return false;
    // What a real click at its centre reaches: the control itself or something inside it.
    QWidget *top = w->window();
    const QPoint centre = w->mapTo(top, w->rect().center());
    QWidget *hit = top->childAt(centre);
    return hit && (hit == w || w->isAncestorOf(hit));
}

bool isClickable(QWidget *w) {
    if (!w->isEnabled() || w->width() <= 1 || w->height() <= 1) return false;
    // Checked before walkerClickable, so walkerIgnore wins when both properties are set.
    if (w->property("walkerIgnore").toBool()) return false;
    bool clickable = qobject_cast<QAbstractButton *>(w) != nullptr || w->property("walkerClickable").toBool();
    if (!clickable) {
        const QMetaObject *m = w->metaObject();
        // indexOfSignal() matches the exact signature, so a signal of the same name with other
        // parameters does not make a widget clickable; such a widget can set walkerClickable.
        clickable = m->indexOfSignal("clicked()") >= 0 || m->indexOfSignal("tapped()") >= 0 ||
                m->indexOfSignal("clicked(bool)") >= 0;
    }
    if (!clickable || !takesClicks(w)) return false;
    // A text field (or a control that is mostly one) is typed into, not clicked.
    QWidget *top = w->window();
    QWidget *hit = top->childAt(w->mapTo(top, w->rect().center()));
    if (qobject_cast<QLineEdit *>(hit)) return false;
    // A text edit is a scroll area: the widget under the point is its viewport, so the edit itself
    // is the parent of the hit.
    if (hit && (qobject_cast<QPlainTextEdit *>(hit->parentWidget()) || qobject_cast<QTextEdit *>(hit->parentWidget())))
        return false;
    return true;
}

// The text is for reading a finding; controls are told apart by path, so an empty or repeated
// label does no harm.
QString labelOf(QWidget *w) {
    if (auto *b = qobject_cast<QAbstractButton *>(w); b && !b->text().isEmpty()) return b->text();
    if (!w->accessibleName().isEmpty()) return w->accessibleName();
    if (!w->toolTip().isEmpty()) return w->toolTip();
    if (auto *l = w->findChild<QLabel *>(); l && !l->text().isEmpty()) return l->text().left(60);
    return {};
}

// Finds anchors whose href is the first attribute and stands in double quotes. Plain text gives an
// empty list.
QStringList linksOf(const QLabel *label) {
    QStringList out;
    static const QRegularExpression href(QStringLiteral("<a\\s+href=\"([^\"]*)\""));
    for (auto it = href.globalMatch(label->text()); it.hasNext();) out << it.next().captured(1);
    return out;
}

// Whatever is put in here can count as an effect of a click, and whatever is left out, such as a
// widget's position, cannot. A checked button 80 by 24 with the text Save gives "80x24 Save on".
// Opacity is rounded to tenths, so a fade shows as a few distinct steps.
QString stateText(QWidget *w) {
    QString s = QString::number(w->width()) + QLatin1Char('x') + QString::number(w->height());
    if (!w->isEnabled()) s += QStringLiteral(" disabled");
    if (!w->accessibleDescription().isEmpty()) s += QStringLiteral(" [") + w->accessibleDescription() + QLatin1Char(']');
    // A fade counts (a message closed by its cross fades out before it leaves).
    if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect()))
        s += QStringLiteral(" opacity") + QString::number(qRound(fade->opacity() * 10));
    if (auto *l = qobject_cast<QLabel *>(w)) s += QLatin1Char(' ') + l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        s += QLatin1Char(' ') + b->text();
        if (b->isCheckable()) s += b->isChecked() ? QStringLiteral(" on") : QStringLiteral(" off");
    }
    // The echo mode is included so that a button revealing a password has a visible effect
    // although the text stays the same.
    if (auto *e = qobject_cast<QLineEdit *>(w))
        s += QLatin1Char(' ') + e->text() + QStringLiteral(" echo") + QString::number(int(e->echoMode()));
    if (auto *e = qobject_cast<QPlainTextEdit *>(w)) s += QLatin1Char(' ') + e->toPlainText();
    return s;
}

// Set by the timer in click(), which is static and captures nothing; walk() clears it before its
// click and reads it afterwards.
bool modalSeen = false;

} // namespace

Walker::Walker(std::vector<Exemption> exemptions, std::vector<Probe> probes)
    : _exemptions(std::move(exemptions)), _probes(std::move(probes)) {}

std::vector<Control> Walker::controls() {
    std::vector<Control> out;
    for (const auto &[top, seg] : windows()) {
        visit(top, seg, [&](QWidget *w, const QString &path) {
            if (auto *label = qobject_cast<QLabel *>(w); label && label->isEnabled() && takesClicks(label)) {
                // One label can yield several controls, one per link, set apart by the href after
                // the # sign. They are kept apart from the label's own entry, which is added below
                // if the label is clickable itself.
                for (const QString &href : linksOf(label))
                    out.push_back({path + QLatin1Char('#') + href, label->text().left(60), label, href});
            }
            if (isClickable(w)) out.push_back({path, labelOf(w), w, {}});
        });
    }
    return out;
}

std::vector<Control> Walker::unnamedControls(int *total) {
    std::vector<Control> out;
    int count = 0;
    QSet<QWidget *> seen;
    auto check = [&](QWidget *w, const QString &path) {
        // A control can be both clickable and focusable; the set keeps it from being counted twice
        // by the two passes below.
        if (seen.contains(w)) return;
        seen.insert(w);
        ++count;
        QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
        const QString name = i ? i->text(QAccessible::Name).trimmed() : QString();
        // A name of signs alone ("‹", "+") says nothing to a screen reader's listener.
        const bool says = std::any_of(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber(); });
        if (!says) out.push_back({path, QString::fromLatin1(w->metaObject()->className()), w, {}});
    };
    for (const Control &c : controls())
        if (c.widget && c.href.isEmpty()) check(c.widget, c.path);
    // The second pass adds what the keyboard reaches but controls() leaves out, such as text
    // fields.
    for (const auto &[top, seg] : windows()) {
        visit(top, seg, [&](QWidget *w, const QString &path) {
            if (w->isWindow() || !w->isEnabled() || w->width() <= 1 || w->height() <= 1) return;
            // A widget with a focus proxy hands the focus on, so the proxy is the one that needs
            // the name.
            if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy()) return;
            for (QWidget *p = w; p; p = p->parentWidget())
                if (p->testAttribute(Qt::WA_TransparentForMouseEvents) && !p->isWindow()) return;
            check(w, path);
        });
    }
    if (total) *total = count;
    return out;
}

void Walker::checkNamesNow(const Screen &screen, const QStringList &trail, std::vector<Finding> &out) {
    int total = 0;
    const std::vector<Control> unnamed = unnamedControls(&total);
    for (const Control &c : controls()) _checkedNames.insert(c.path);
    for (const Control &c : unnamed) {
        if (_unnamedSeen.contains(c.path)) continue;
        // Marked before the exemption is looked up, so exempted controls still count in
        // unnamedSeen(), and a path is reported at most once per Walker, under the screen that
        // reached it first.
        _unnamedSeen.insert(c.path);
        if (exemptionFor(screen.name, c.path) || !failOnUnnamed) continue;
        out.push_back({screen.name, trail, c.path, QStringLiteral("(no accessible name) ") + c.label});
    }
}

// Each entry joins a path with its state, so a widget that appears, goes or changes alters the
// set, and comparing two sets is enough to detect an effect.
QSet<QString> Walker::signature() const {
    QSet<QString> out;
    for (const auto &[top, seg] : windows()) {
        visit(top, seg, [&](QWidget *w, const QString &path) { out.insert(path + QLatin1Char('|') + stateText(w)); });
        for (kit::Navigator *nav : top->findChildren<kit::Navigator *>())
            out.insert(QStringLiteral("navigator ") + nav->objectName() + QLatin1Char(' ') +
                       nav->routeNames().join(QLatin1Char(',')));
    }
    if (QWidget *p = QApplication::activePopupWidget()) out.insert(QStringLiteral("popup ") + key(p));
    // Probes are read on every poll of settle() and of the wait after a click, so value() should
    // be cheap and must not change anything itself.
    for (const Probe &p : _probes) out.insert(QStringLiteral("probe ") + p.name + QLatin1Char('=') + p.value());
    return out;
}

// Each change restarts the quiet spell: with settleMs at 120, a change after 100 ms delays the
// return to about 220 ms. The 4000 ms cap ends the wait on a screen that never stops changing.
void Walker::settle() {
    QElapsedTimer total, quiet;
    total.start();
    quiet.start();
    QSet<QString> last = signature();
    while (quiet.elapsed() < settleMs && total.elapsed() < 4000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(10);
        QSet<QString> now = signature();
        if (now != last) {
            last = std::move(now);
            quiet.restart();
        }
    }
}

void Walker::click(const Control &c) {
    if (!c.widget) return;
    // A nested event loop (a menu or dialog run with exec) would stop the walk: it is closed
    // as soon as it shows, and counts as the click's effect.
    QTimer guard;
    guard.setInterval(50);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget *m = QApplication::activeModalWidget()) {
            modalSeen = true;
            m->close();
        }
        if (QWidget *p = QApplication::activePopupWidget()) {
            modalSeen = true;
            p->close();
        }
    });
    // The timer has to run before the click, since a click that enters a nested loop does not
    // return until that loop ends. It dies with this function, so a popup opened without such a
    // loop normally stays open for signature() to see.
    guard.start();
    if (!c.href.isEmpty()) {
        // The position of a link inside the label's text is not known here, so the signal is
        // raised directly instead of a mouse click. The direct connection runs it before the call
        // returns.
        QMetaObject::invokeMethod(c.widget.data(), "linkActivated", Qt::DirectConnection, Q_ARG(QString, c.href));
    } else {
        QTest::mouseClick(c.widget.data(), Qt::LeftButton, Qt::NoModifier, c.widget->rect().center());
    }
}

const Exemption *Walker::exemptionFor(const QString &screen, const QString &path) const {
    // The first matching entry wins. The match is a substring of the whole path, so naming a
    // container exempts the controls inside it as well. The pointer refers into _exemptions.
    for (const Exemption &e : _exemptions)
        if ((e.screen == QStringLiteral("*") || e.screen == screen) && path.contains(e.control)) return &e;
    return nullptr;
}

std::optional<Control> Walker::awaitControl(const QString &path) {
    // A quiet spell is not proof that a page has come: one that waits on the database can be
    // quiet for a while on a loaded machine, so the control is looked for until it shows.
    QElapsedTimer t;
    t.start();
    for (;;) {
        for (const Control &c : controls())
            if (c.path == path) return c;
        // Tested after a search, so the controls are looked through at least once even with
        // appearMs at 0.
        if (t.elapsed() >= appearMs) return std::nullopt;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(20);
    }
}

// An empty trail just settles and succeeds. Settling before each step lets the previous click
// finish, so that the next path is looked up on a steady screen.
bool Walker::replay(const QStringList &trail) {
    for (const QString &step : trail) {
        settle();
        const std::optional<Control> c = awaitControl(step);
        if (!c) return false;
        click(*c);
    }
    settle();
    return true;
}

std::vector<Finding> Walker::walk(const Screen &screen) {
    std::vector<Finding> out;
    std::vector<Pending> queue;
    screen.open();
    settle();
    checkNamesNow(screen, {}, out);
    // The candidates outlive the window closed on the next line: their widget pointers become null
    // once the widgets are deleted, and from here on just path and label are used.
    queue.push_back({{}, controls(), screen.depth});
    screen.close();
    while (!queue.empty()) {
        Pending p = std::move(queue.front());
        queue.erase(queue.begin());
        for (const Control &candidate : p.candidates) {
            if (_visited.contains(candidate.path)) continue;
            // Marked before the exemption check, so a path skipped here is not tried again on a
            // later screen of the same Walker.
            _visited.insert(candidate.path);
            if (const Exemption *e = exemptionFor(screen.name, candidate.path)) {
                _skipped << candidate.path + QStringLiteral(" (") + e->reason + QLatin1Char(')');
                continue;
            }
            screen.open();
            if (!replay(p.trail)) {
                out.push_back({screen.name, p.trail, candidate.path,
                               QStringLiteral("(the clicks leading to it could not be replayed)")});
                screen.close();
                continue;
            }
            const std::optional<Control> found = awaitControl(candidate.path);
            settle();
            // The list is read again after settling, because the page may have rebuilt its widgets
            // since awaitControl() found the path. c points into this vector, which must therefore
            // stay unchanged until the click is judged.
            const std::vector<Control> before = controls();
            const Control *c = nullptr;
            for (const Control &b : before)
                if (b.path == candidate.path) c = &b;
            if (!found || !c) {
                out.push_back({screen.name, p.trail, candidate.path,
                               QStringLiteral("(not there again on a fresh state: ") + candidate.label + QLatin1Char(')')});
                screen.close();
                continue;
            }
            // Taken after settling and right before the click, so that late loading is less likely
            // to pass for an effect.
            const QSet<QString> was = signature();
            const QPointer<QWidget> focusBefore = QApplication::focusWidget();
            const QPointer<QWidget> target = c->widget;
            modalSeen = false;
            _clicked << c->path;
            click(*c);
            QElapsedTimer t;
            t.start();
            bool effect = false;
            // The keyboard focus moving somewhere else than the clicked control counts too (a
            // button that puts the cursor into a field).
            auto focusMoved = [&] {
                QWidget *f = QApplication::focusWidget();
                // Focus landing on the clicked control or inside it does not count, as a plain
                // click can cause that by itself.
                return f && f != focusBefore && f != target && !(target && target->isAncestorOf(f));
            };
            while (!effect && t.elapsed() < effectMs) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                QTest::qWait(10);
                effect = modalSeen || focusMoved() || signature() != was;
            }
            if (!effect) {
                out.push_back({screen.name, p.trail, c->path, c->label});
            } else {
                settle();
                checkNamesNow(screen, p.trail + QStringList{candidate.path}, out);
            }
            // With depth 2, the screen's own controls run at 2 and queue what they open at 1;
            // those are clicked but queue nothing further.
            if (effect && p.depth > 1) {
                QSet<QString> old;
                for (const Control &b : before) old.insert(b.path);
                std::vector<Control> fresh;
                // The widget is left empty because this window is about to close; replaying the
                // trail finds the control again by path.
                for (const Control &a : controls())
                    if (!old.contains(a.path) && !_visited.contains(a.path)) fresh.push_back({a.path, a.label, {}, a.href});
                if (!fresh.empty()) queue.push_back({p.trail + QStringList{candidate.path}, fresh, p.depth - 1});
            }
            screen.close();
        }
    }
    return out;
}

// Gives one line per finding: the screen in brackets, the trail joined by > signs, the control's
// path and its label in quotes. With no findings just the heading remains.
QString describe(const std::vector<Finding> &findings) {
    QString out = QStringLiteral("controls without an effect:\n");
    for (const Finding &f : findings) {
        out += QStringLiteral("  [") + f.screen + QStringLiteral("] ");
        for (const QString &step : f.trail) out += step + QStringLiteral("  >  ");
        out += f.control + QStringLiteral("  \"") + f.label + QStringLiteral("\"\n");
    }
    return out;
}

} // namespace vel::test::walker
