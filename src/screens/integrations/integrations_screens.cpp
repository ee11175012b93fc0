/*
 * Builds the settings pages for outside services: the list of integrations, the two messenger bot
 * pages, the e-mail switch page, the page of social channels and the choice of what the
 * home-screen tiles show. The bot and e-mail pages own a bloc or cubit: user input goes into it as
 * events or calls, and the states that come back update the controls. Rows are mostly thrown away
 * and built anew from the current values, often from inside the click handler of a row being
 * replaced, so old widgets are hidden at once and deleted later. Lookups by object name skip such
 * hidden leftovers. Destructors hand the bloc or cubit to a detached coroutine, so it can finish
 * closing after the page is gone.
 */
#include "screens/integrations/integrations_screens.h"

#include "core/async/async.h"
#include "core/locator/service_locator.h"
#include "core/theme/qt_theme.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/sync_service/sync_service.h"
#include "domain/bloc/integrations/integration_blocs.h"
#include "domain/cubit/integrations/integrations_basic_cubit.h"
#include "domain/models/tasklist_widget/tasklist_widget_type_data.h"
#include "domain/stream/event_buses.h"
#include "screens/settings/settings_controls.h"
#include "screens/widgets/base/base_controls.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/motion.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/home/app_scope.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QLinearGradient>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

namespace vel::integrations {

namespace integrations_screens_local {

// Wrapping is on unless the caller turns it off, and a wrapped label's height depends on its
// width. That is why code that measures rows of these labels has to ask for the height at a given
// width.
QLabel *label(const QString &text, double px, int weight, QColor color, QWidget *parent, bool wrap = true) {
    auto *l = new QLabel(text, parent);
    l->setFont(kit::kitFont(px, weight));
    l->setWordWrap(wrap);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
    return l;
}
QColor grey() { return kit::role(AppColorRole::textGrey500, kit::hintColor()); }

// A child by name that is not being removed (rows rebuilt are hidden until deleted).
template <class T>
T *liveChild(const QWidget *root, const QString &name) {
    // The search goes through all descendants, so during a rebuild it may meet both the old and
    // the new widget under one name. The first one with no hidden link up to the root wins; if
    // there is none the result is null, which callers must expect.
    for (T *c : root->findChildren<T *>(name)) {
        bool live = true;
        // The whole chain of parents is checked because removing a row hides only the row: the
        // switch inside it has no hidden flag of its own. The walk stops before the root, so a
        // root that is itself hidden does not rule out its children.
        for (const QWidget *w = c; w && w != root; w = w->parentWidget())
            if (w->isHidden()) live = false;
        if (live) return c;
    }
    return nullptr;
}
QColor secondary() { return kit::role(AppColorRole::emphasizedSecondaryText, kit::hintColor()); }

// A small spinning ring in a 20 x 20 box (the first load).
class ProgressRing : public QWidget {
public:
    // The ring turns 30 degrees every 50 ms, so 12 steps or 600 ms make a full turn. The timer is
    // a member and stops with the widget; nobody has to switch the ring off, render simply
    // replaces it.
    explicit ProgressRing(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("IntegrationProgress"));
        setFixedSize(20, 20);
        _timer.setInterval(50);
        connect(&_timer, &QTimer::timeout, this, [this] {
            _angle = (_angle + 30) % 360;
            update();
        });
        _timer.start();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kit::primaryColor(), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise, hence the factor 16
        // and the minus sign that makes the ring turn clockwise. The arc spans 270 degrees,
        // leaving a quarter open so the turning can be seen. The 2 px inset keeps the 2 px pen
        // inside the 20 px box.
        p.drawArc(QRectF(2, 2, 16, 16), -_angle * 16, 270 * 16);
    }

private:
    QTimer _timer;
    int _angle = 0;
};

// A row: the title over the free width, then the trailing control.
QWidget *notificationTile(const QString &name, const QString &title, QWidget *trailing, QWidget *parent) {
    // The trailing control may be created without a parent: the row adopts it, so deleting the row
    // deletes the control too. A null trailing gives a row with the title alone.
    auto *row = new QWidget(parent);
    row->setObjectName(name);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 16, 16, 16);
    h->addWidget(label(title, 16, 400, kit::textColor(), row), 1);
    if (trailing) {
        trailing->setParent(row);
        h->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    return row;
}

QWidget *intro(const QString &text, QWidget *parent) {
    auto *l = label(text, 16, 400, kit::textColor(), parent);
    l->setContentsMargins(0, 24, 0, 12);
    return l;
}

// Under the connection row, shown when the bot link could not be opened (no browser, the opener
// failed): the link itself, selectable, and "Copy link", so the user can open it elsewhere.
class LinkNotOpenedNote final : public QWidget {
public:
    explicit LinkNotOpenedNote(const QString &name, QWidget *parent) : QWidget(parent) {
        setObjectName(name);
        // A custom widget does not paint the background from its style sheet by itself; this
        // attribute makes Qt draw it.
        setAttribute(Qt::WA_StyledBackground);
        // The rule is tied to the object name so that it reaches this box only. Without the
        // selector the labels and the button inside would get the background and rounding as well.
        setStyleSheet(
                QStringLiteral("#%1 { background: %2; border-radius: 10px; }")
                        .arg(name, css(kit::role(AppColorRole::secondarySurfaceBackground, kit::surfaceColor()))));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(12, 10, 12, 10);
        column->setSpacing(6);
        column->addWidget(label(kit::loc(QStringLiteral("bot_link_not_opened")), 14, 500,
                                kit::role(AppColorRole::textMaterialRed, kit::textColor()), this));
        _link = label(QString(), 14, 400, kit::textColor(), this);
        _link->setObjectName(QStringLiteral("BotLinkText"));
        _link->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        _link->setCursor(Qt::IBeamCursor);
        column->addWidget(_link);
        _copy = new QPushButton(kit::loc(QStringLiteral("tp_copy_link")), this);
        _copy->setObjectName(QStringLiteral("BotLinkCopy"));
        _copy->setCursor(Qt::PointingHandCursor);
        _copy->setFlat(true);
        _copy->setFont(kit::kitFont(14, 500));
        _copy->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; "
                                            "padding: 2px 0; text-align: left; }")
                                     .arg(css(kit::primaryColor())));
        // The link is read from the field at the moment of the click, so the button copies
        // whatever showLink set last. A copyText function in the current scope takes precedence
        // over the system clipboard.
        connect(_copy, &QPushButton::clicked, this, [this] {
            const AppScope *scope = AppScope::current();
            if (scope && scope->copyText) scope->copyText(_url);
            else if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(_url);
            kit::CustomOverlaySnackbar::showSuccess(this, kit::loc(QStringLiteral("tp_link_copied")));
        });
        column->addWidget(_copy, 0, Qt::AlignLeft);
        // The note starts hidden and takes no space in the page until showLink is called.
        hide();
    }
    // May be called again for a later failure: the new link replaces the old one. The note does
    // not hide itself; the bot pages hide it when the user starts another attempt to connect.
    void showLink(const QString &url) {
        _url = url;
        _link->setText(url);
        show();
    }
    QPushButton *copyButton() const { return _copy; }

private:
    QString _url;
    QLabel *_link;
    QPushButton *_copy;
};

// Adds the same three feature rows to both bot pages. The table holds translation keys, which
// become text here, when the page is built.
void addBotFeatures(QVBoxLayout *column, QWidget *parent) {
    struct F {
        const char *icon, *title, *text;
    };
    const F features[] = {
            {"assets/icons/plus_circle.svg", "bot_feature_add_title", "bot_feature_add_text"},
            {"assets/icons/check-list.svg", "bot_feature_lists_title", "bot_feature_lists_text"},
            {"assets/icons/notification_outlined.svg", "bot_feature_notify_title", "bot_feature_notify_text"}};
    // The title labels are created without a parent because featureItem adopts the title it is
    // given.
    for (const F &f : features)
        column->addWidget(featureItem(QString::fromLatin1(f.icon),
                                      label(kit::loc(QString::fromLatin1(f.title)), 14, 500, kit::textColor(), nullptr),
                                      kit::loc(QString::fromLatin1(f.text)), parent));
}

// The page frame of a bot page: a title bar with the back button and the scrolling column.
// The bot pages' notification rows. They slide in and out over 250 ms, easing in and out, anchored
// at the top; shut, the group takes no space. Rows given while the group is open replace the old
// ones at once; an empty list slides it shut and drops the rows at the end.
class SlidingRowsGroup final : public QWidget {
public:
    // Length of one slide in milliseconds. A slide that starts from a half-open group takes the
    // full time as well.
    static constexpr int kSlideMs = 250;
    explicit SlidingRowsGroup(const QString &name, QWidget *parent) : QWidget(parent) {
        setObjectName(name);
        // The rows live in an inner widget that keeps its full height, while the slide changes
        // only the height of the outer one. The rows are therefore uncovered or clipped during the
        // slide rather than squeezed.
        _inner = new QWidget(this);
        _column = new QVBoxLayout(_inner);
        _column->setContentsMargins(0, 0, 0, 0);
        _column->setSpacing(0);
        setFixedHeight(0);
        hide();
    }
    // Tells the wanted state, not the visible one: it turns false as soon as the closing slide
    // starts, while the rows can still be seen.
    bool isOpen() const { return _open; }
    // Takes over the given rows, which must be new widgets on each call, since the former ones are
    // dropped. With rows the group opens or changes its content; with an empty list it closes.
    // Both work in the middle of a slide, because slideTo starts from the height reached so far.
    void setRows(const std::vector<QWidget *> &rows) {
        if (!rows.empty()) {
            // This also clears rows left by a closing slide that has not ended yet. For example,
            // if the group was shut and is given rows when 40 px are still showing, the old rows
            // go now and the new ones slide open from 40 px.
            dropRows();
            // Shown at once: a layout shows a new child only on a later turn of the loop, and its
            // height would count as none until then.
            for (QWidget *row : rows) {
                _column->addWidget(row);
                row->show();
            }
            // The inner widget needs its final size before the slide is started, since innerHeight
            // is the target the slide runs to.
            _inner->adjustSize();
            layoutInner();
            if (!_open) {
                _open = true;
                show();
                slideTo(innerHeight());
            } else if (!_slide) {
                // Open and at rest: the new rows may need another height than the old ones, and
                // the group takes it without a slide. If a slide is still running, it is aimed at
                // the new height instead, as otherwise it would go on to the old target.
                setFixedHeight(innerHeight());
            } else {
                slideTo(innerHeight());
            }
            return;
        }
        // Closing a closed group does nothing, so a page may pass an empty list on every render
        // while it is not connected.
        if (!_open) return;
        // The flag is cleared before the slide starts because the end callback reads it to decide
        // whether to drop the rows.
        _open = false;
        slideTo(0);
    }
    // Reports the present height, not that of the rows, so that the layout around the group gives
    // it only the space the slide has reached.
    QSize sizeHint() const override { return {_inner->sizeHint().width(), height()}; }

protected:
    // Runs on each step of a slide and on changes of width. A new width can break the titles into
    // a different number of lines, so the inner height is worked out again.
    void resizeEvent(QResizeEvent *) override { layoutInner(); }

private:
    int innerHeight() const {
        // The titles wrap, so the plain size hint may not fit the real width; heightForWidth is
        // used whenever the layout supports it.
        return _inner->hasHeightForWidth() ? _inner->heightForWidth(width()) : _inner->sizeHint().height();
    }
    void layoutInner() { _inner->setGeometry(0, 0, width(), innerHeight()); }
    void dropRows() {
        // takeAt hands the layout item over to the caller, hence the delete. The row itself may
        // contain the switch whose handler led here through render, so it must outlive this call:
        // it is hidden now, which also makes liveChild skip it, and deleted on a later turn of the
        // event loop.
        while (QLayoutItem *item = _column->takeAt(0)) {
            if (QWidget *old = item->widget()) {
                old->hide();
                old->deleteLater();
            }
            delete item;
        }
    }
    // Only one slide may set the height at a time, so a running one is stopped first. The
    // callbacks hold a guarded pointer, as the group may be deleted before the animation ends.
    void slideTo(int target) {
        if (_slide) _slide->stop();
        QPointer<SlidingRowsGroup> self(this);
        QEasingCurve curve(QEasingCurve::BezierSpline);
        // The two control points give a symmetric curve, slow at both ends. The last point must be
        // (1, 1) for the curve to be complete.
        curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        _slide = kit::animate(
                this, height(), target, kSlideMs, curve,
                [self](double h) {
                    // Widget heights are whole pixels, so the animated value is rounded: 56.6
                    // becomes 57, where a plain cast would give 56.
                    if (self) self->setFixedHeight(int(std::lround(h)));
                },
                [self] {
                    if (!self) return;
                    // An empty _slide is how setRows knows that the group is at rest and may
                    // change its height at once.
                    self->_slide = nullptr;
                    // Rows are dropped only when the group is still meant to be shut. After an
                    // opening slide the callback ends here and the rows stay.
                    if (self->_open) return;
                    self->dropRows();
                    self->hide();
                });
    }
    QWidget *_inner;
    QVBoxLayout *_column;
    // The state last asked for. It changes when a slide begins, not when it ends.
    bool _open = false;
    // The running slide, or null at rest. Being a QPointer, it also turns null when the animation
    // object is deleted.
    QPointer<QVariantAnimation> _slide;
};

// Gives the owner its layout and fills it with the frame, so the owner must not have a layout yet.
// Callers put their content into the body of the returned frame.
settings::SettingsScreenFrame *botFrame(const QString &title, QWidget *owner) {
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    auto *frame = new settings::SettingsScreenFrame(title, false, owner);
    column->addWidget(frame);
    frame->body()->setContentsMargins(16, 8, 16, 8);
    frame->body()->setSpacing(8);
    return frame;
}

// Calls back when the application window becomes active again.
void onResume(QWidget *owner, std::function<void()> resumed) {
    // The owner is the context of the connection, so the callback stops coming once the owner is
    // deleted. Under an application object without a GUI the cast gives null and nothing is
    // connected.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::applicationStateChanged, owner, [resumed](Qt::ApplicationState s) {
            if (s == Qt::ApplicationActive) resumed();
        });
}

} // namespace integrations_screens_local
using namespace integrations_screens_local;

// Takes over the title widget, which may come without a parent, and puts it into the new row. The
// title is a widget and not a text so that a page can pass a rich label, as the e-mail page does
// with its address link.
QWidget *featureItem(const QString &icon, QWidget *title, const QString &description, QWidget *parent,
                     const QString &actionLabel, std::function<void()> onAction) {
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("FeatureItem"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 12, 0, 12);
    h->setSpacing(12);
    h->addWidget(new settings::SettingsIcon(icon, QSize(20, 20), AppColorRole::iconPrimaryOrange500, row), 0,
                 Qt::AlignTop);
    auto *column = new QVBoxLayout();
    column->setSpacing(4);
    // The action link appears only when there is both a text for it and something to call; if
    // either is missing the title takes the full width alone.
    if (onAction && !actionLabel.isEmpty()) {
        auto *line = new QHBoxLayout();
        title->setParent(row);
        line->addWidget(title, 1);
        auto *action = new kit::PlainTextButton(actionLabel, std::nullopt, row);
        action->setColorRole(AppColorRole::textPrimaryOrange500);
        action->setObjectName(QStringLiteral("FeatureAction"));
        // The callback is copied into the connection, whose context is the row, so it lives
        // exactly as long as the row can be clicked.
        QObject::connect(action, &QAbstractButton::clicked, row, [onAction] { onAction(); });
        line->addWidget(action);
        column->addLayout(line);
    } else {
        title->setParent(row);
        column->addWidget(title);
    }
    if (!description.isEmpty()) column->addWidget(label(description, 14, 400, secondary(), row));
    h->addLayout(column, 1);
    return row;
}

// ---- Import and integrations -----------------------------------------------------------------------

ImportAndIntegrationsScreen::ImportAndIntegrationsScreen(bool isSection, QWidget *parent)
    : QWidget(parent), _isSection(isSection) {
    setObjectName(QStringLiteral("ImportAndIntegrationsScreen"));
    // The layout of the page holds a single child, _content, which rebuild swaps as a whole.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// Texts are translated once, when the rows are built, so a change of language needs new rows. Qt
// sends this event when a translator is installed or removed.
void ImportAndIntegrationsScreen::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange) rebuild();
}

// Called from the constructor, when there is no old content yet, and again on each change of
// language. The new content is added to the same layout after the old one has been taken out.
void ImportAndIntegrationsScreen::rebuild() {
    if (_content) {
        layout()->removeWidget(_content);
        _content->hide();
        _content->deleteLater(); // may hold the row whose click rebuilds the page
    }
    _content = new QWidget(this);
    auto *outer = new QVBoxLayout(_content);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new settings::SettingsScreenFrame(kit::loc(QStringLiteral("settings_section_integrations")),
                                                    _isSection, _content);
    outer->addWidget(frame);
    QVBoxLayout *body = frame->body();
    body->setContentsMargins(8, 8, 8, 24);
    body->setSpacing(8);
    body->addWidget(label(kit::loc(QStringLiteral("integ_section")), 18, 500, secondary(), frame));
    // The tap handlers keep this guarded pointer instead of a bare this, and check it before use.
    QPointer<ImportAndIntegrationsScreen> self(this);
    // Makes one row of the list. The object name comes from the translation key and not from the
    // translated text, so it stays the same in every language: the key "integ_max" gives
    // "IntegrationRow_integ_max".
    auto item = [frame](const char *icon, const char *title, bool enabled, std::function<void()> tap,
                        bool tint = true) {
        settings::SettingsItem::Options o;
        o.icon = QString::fromLatin1(icon);
        o.title = kit::loc(QString::fromLatin1(title));
        o.iconSize = 24;
        o.verticalPadding = 12;
        o.leftPadding = 8;
        o.iconSpacing = 12;
        o.enabled = enabled;
        o.tintIcon = tint;
        o.onTap = std::move(tap);
        auto *row = new settings::SettingsItem(o, frame);
        row->setObjectName(QStringLiteral("IntegrationRow_") + QString::fromLatin1(title));
        return row;
    };
    // Returns the tap handler for a route. The navigator is looked up at the tap and not here,
    // because the rows are built in the constructor, when the page may not have been placed under
    // a navigator yet. If none is found the tap does nothing.
    auto open = [self](const QString &route) {
        return [self, route] {
            if (self)
                if (kit::Navigator *n = kit::Navigator::of(self)) n->pushNamed(route);
        };
    };
    namespace r = integration_routes;
    // The last argument switches off the tint, so these icons keep their own colours. The row for
    // tasks by e-mail leaves it out and gets the tint by default.
    body->addWidget(item("assets/icons/telegram_logo.svg", "integ_telegram", true, open(r::telegram), false));
    body->addWidget(item("assets/icons/max_socnets.svg", "integ_max", true, open(r::max), false));
    body->addWidget(item("assets/icons/mail20x20.svg", "integ_email", true, open(r::taskByEmail)));
    body->addWidget(item("assets/icons/mail_report.svg", "integ_email_reports", true, open(r::emailReport), false));
    body->addSpacing(24);
    body->addWidget(label(kit::loc(QStringLiteral("integ_import")), 18, 500, secondary(), frame));
    body->addSpacing(2);
    auto *note = label(kit::loc(QStringLiteral("integ_import_note")), 16, 400, grey(), frame);
    body->addWidget(note);
    // The sources the web version imports from: named only, they take no tap.
    const char *sources[][2] = {
            {"assets/icons/ticktick_logo.svg", "integ_ticktick"}, {"assets/icons/todoist_logo.svg", "integ_todoist"},
            {"assets/icons/trello_logo.svg", "integ_trello"},     {"assets/icons/notion_logo.svg", "integ_notion"},
            {"assets/icons/yandex.svg", "integ_yandex"},          {"assets/icons/ics.svg", "integ_ics"}};
    for (const auto &s : sources)
        body->addWidget(item(
                s[0], s[1], false, [] {}, false));
    body->addStretch(1);
    layout()->addWidget(_content);
}

// ---- Telegram ------------------------------------------------------------------------------------------

TelegramBotScreen::TelegramBotScreen(std::unique_ptr<TelegramIntegrationBloc> bloc, QWidget *parent)
    : QWidget(parent), _bloc(std::move(bloc)) {
    setObjectName(QStringLiteral("TelegramBotScreen"));
    settings::SettingsScreenFrame *frame = botFrame(kit::loc(QStringLiteral("bot_tg_title")), this);
    // The rows container has a layout of its own, apart from the page body, so that render can
    // swap the connection row by its index without counting the other parts of the page.
    _rows = new QWidget(frame);
    auto *rows = new QVBoxLayout(_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    frame->body()->addWidget(_rows);
    // The group is the first child put into the layout and is kept for the life of the page. Each
    // render places the connection row above it, at index 0. Keeping the same group is what lets
    // it slide from one render to the next.
    _group = new SlidingRowsGroup(QStringLiteral("TelegramNotificationRows"), _rows);
    rows->addWidget(_group);
    _linkNote = new LinkNotOpenedNote(QStringLiteral("TelegramLinkNote"), frame);
    frame->body()->addWidget(_linkNote);
    frame->body()->addWidget(intro(kit::loc(QStringLiteral("bot_tg_intro")), frame));
    addBotFeatures(frame->body(), frame);
    frame->body()->addStretch(1);
    // The bloc may be null; the page then shows its texts and rows but loads nothing and reacts to
    // no input.
    if (_bloc) {
        QPointer<TelegramBotScreen> self(this);
        kit::reactToState<TelegramIntegrationState>(*_bloc, this, [self](const TelegramIntegrationState &s) {
            if (!self) return;
            // A load in progress touches only _isLoading. Values from an earlier load stay, and as
            // render looks at _isLoaded first, the switch remains on screen during a reload
            // instead of giving way to the ring.
            if (std::holds_alternative<TelegramIntegrationInitialState>(s) ||
                std::holds_alternative<TelegramIntegrationInProgressState>(s)) {
                self->_isLoading = true;
            } else if (const auto *l = std::get_if<TelegramIntegrationLoadedState>(&s)) {
                // Nothing in these methods sets _isLoaded back to false: after one successful load
                // the page keeps showing the switch, whatever later loads bring.
                self->_isLoaded = true;
                self->_isLoading = false;
                self->_isConnected = l->isConnected;
                self->_assigned = l->sendDelegatedNotification;
                self->_messages = l->sendTaskMessagesNotification;
            } else if (std::holds_alternative<TelegramIntegrationErrorState>(s)) {
                // Whatever failed, the page says only this.
                kit::CustomOverlaySnackbar::showError(self, kit::loc(QStringLiteral("bot_no_internet")));
                // If nothing has been loaded so far, both flags are now false and render shows the
                // empty box in place of the ring. After an earlier load the row keeps its switch.
                self->_isLoading = false;
            }
            self->render();
        });
        // The bloc calls this with the link that could not be opened. The cast holds because the
        // constructor put a LinkNotOpenedNote into _linkNote.
        _bloc->setLinkNotOpened([self](const QString &link) {
            if (self) static_cast<LinkNotOpenedNote *>(self->_linkNote)->showLink(link);
        });
        // The first load is requested after both handlers are in place, so the page receives the
        // states and the link notice that follow from it.
        _bloc->add(TelegramIntegrationLoadEvent{});
        onResume(this, [self] {
            if (self) self->onApplicationResumed();
        });
    }
    // Draws the first picture from the initial field values. It also guarantees that the
    // connection row exists, even without a bloc.
    render();
}

TelegramBotScreen::~TelegramBotScreen() {
    // Closing is asynchronous and may go on after the page is gone, so ownership of the bloc moves
    // into the coroutine. It is taken as a parameter by value and thus lives in the coroutine
    // frame until close has finished. The lambda captures nothing on purpose of lifetime: a
    // capture would die with the lambda object, while the coroutine could still be running.
    if (_bloc) {
        auto close = [](std::unique_ptr<TelegramIntegrationBloc> b) -> QCoro::Task<> {
            auto job = b->close();
            co_await std::move(job);
        };
        async::detach(close(std::move(_bloc)), QStringLiteral("Telegram page close"));
    }
}

// Connecting sends the user out of the application to the bot, so the state may have changed by
// the time they return. Loading again on each activation picks that up.
void TelegramBotScreen::onApplicationResumed() {
    if (_bloc) _bloc->add(TelegramIntegrationLoadEvent{});
}

// Draws the rows from the fields alone, so every handler first updates its field and then calls
// this. It may run from inside the handler of a switch that it is about to replace.
void TelegramBotScreen::render() {
    // On the first call the layout holds only the group, at index 0. The count check below keeps
    // that call from taking the group out as if it were an old connection row.
    auto *column = static_cast<QVBoxLayout *>(_rows->layout());
    // The connection row is built again from the values (the old one goes once the event that
    // changed it is handled); under it the group of notification rows stays.
    if (column->count() > 1)
        if (QLayoutItem *item = column->takeAt(0)) {
            if (QWidget *old = item->widget()) {
                old->hide();
                old->deleteLater();
            }
            delete item;
        }
    QPointer<TelegramBotScreen> self(this);
    QWidget *trailing = nullptr;
    // A loaded page shows the switch, a page still on its first load the ring, and a page whose
    // first load failed an empty box.
    if (_isLoaded) {
        // The switch turns at once (and the notification rows follow it); connecting opens the
        // bot, and the next load shows what the server recorded.
        auto *sw = new kit::BaseSwitch(_isConnected, [self](bool v) {
            // The handler reaches the page through the guarded pointer, and without a bloc the
            // click is dropped.
            if (!self || !self->_bloc) return;
            // The new position is compared with the field, so a call that reports the value
            // already held sends no event and causes no render.
            if (!self->_isConnected && v) {
                // The field is changed before render runs, since the new switch takes its position
                // from it.
                self->_isConnected = true;
                self->_linkNote->hide(); // said again if this attempt fails too
                self->_bloc->add(TelegramIntegrationConnectEvent{self.data()});
            } else if (self->_isConnected && !v) {
                self->_isConnected = false;
                self->_bloc->add(TelegramIntegrationDisconnectEvent{});
            } else {
                return;
            }
            // This replaces the very switch whose handler is running. That works because render
            // only hides the old row and leaves its deletion to the event loop.
            self->render();
        });
        sw->setObjectName(QStringLiteral("TelegramConnectionSwitch"));
        trailing = sw;
    } else if (_isLoading) {
        trailing = new ProgressRing(nullptr);
    } else {
        // The box is as large as the ring, 20 x 20, so the title does not shift when one takes the
        // place of the other.
        trailing = new QWidget();
        trailing->setObjectName(QStringLiteral("TelegramEmptyBox"));
        trailing->setFixedSize(20, 20);
    }
    column->insertWidget(0,
                         notificationTile(QStringLiteral("TelegramConnectionRow"),
                                          kit::loc(QStringLiteral("bot_tg_integration")), trailing, _rows));
    auto *group = static_cast<SlidingRowsGroup *>(_group);
    // Not connected or not loaded yet: the notification rows have nothing to show, and the group
    // slides shut if it was open.
    if (!(_isConnected && _isLoaded)) {
        group->setRows({});
        return;
    }
    // The notification switches follow the same pattern as the connection switch: store the value,
    // tell the bloc, render. As the group is already open, its rows are replaced without a new
    // slide.
    auto *assigned = new kit::BaseSwitch(_assigned, [self](bool v) {
        if (!self || !self->_bloc) return;
        self->_assigned = v;
        self->_bloc->add(UpdateTelegramAssignedTasksNotificationEvent{v});
        self->render();
    });
    assigned->setObjectName(QStringLiteral("TelegramAssignedSwitch"));
    // The rows get the group as their first parent; setRows then moves them into its inner widget.
    QWidget *assignedRow = notificationTile(QStringLiteral("TelegramAssignedRow"),
                                            kit::loc(QStringLiteral("bot_notify_assigned")), assigned, group);
    auto *messages = new kit::BaseSwitch(_messages, [self](bool v) {
        if (!self || !self->_bloc) return;
        self->_messages = v;
        self->_bloc->add(UpdateTelegramMessagesNotificationEvent{v});
        self->render();
    });
    messages->setObjectName(QStringLiteral("TelegramMessagesSwitch"));
    group->setRows({assignedRow,
                    notificationTile(QStringLiteral("TelegramMessagesRow"),
                                     kit::loc(QStringLiteral("bot_notify_messages")), messages, group)});
}

// Null as long as the ring or the empty box stands in for the switch. The result is valid only
// until the next render, which builds another switch.
kit::BaseSwitch *TelegramBotScreen::connectionSwitch() const {
    return liveChild<kit::BaseSwitch>(_rows, QStringLiteral("TelegramConnectionSwitch"));
}
bool TelegramBotScreen::showsProgress() const {
    return liveChild<QWidget>(_rows, QStringLiteral("IntegrationProgress")) != nullptr;
}
// Turns false at the start of the closing slide, when the rows are still partly visible.
bool TelegramBotScreen::notificationsShown() const { return static_cast<SlidingRowsGroup *>(_group)->isOpen(); }
// Null while there are no notification rows. During the closing slide the rows still exist, so the
// switch can be found for that short time although notificationsShown is already false.
kit::BaseSwitch *TelegramBotScreen::assignedSwitch() const {
    return liveChild<kit::BaseSwitch>(_group, QStringLiteral("TelegramAssignedSwitch"));
}
// The button exists from the start, but it is handed out only while the note is shown, since
// before that there is no link to copy.
QAbstractButton *TelegramBotScreen::copyLinkButton() const {
    return _linkNote->isHidden() ? nullptr : static_cast<LinkNotOpenedNote *>(_linkNote)->copyButton();
}
kit::BaseSwitch *TelegramBotScreen::messagesSwitch() const {
    return liveChild<kit::BaseSwitch>(_group, QStringLiteral("TelegramMessagesSwitch"));
}

// ---- MAX ------------------------------------------------------------------------------------------------

MaxBotScreen::MaxBotScreen(std::unique_ptr<MaxIntegrationBloc> bloc, QWidget *parent)
    : QWidget(parent), _bloc(std::move(bloc)) {
    setObjectName(QStringLiteral("MaxBotScreen"));
    settings::SettingsScreenFrame *frame = botFrame(kit::loc(QStringLiteral("bot_max_title")), this);
    _rows = new QWidget(frame);
    auto *rows = new QVBoxLayout(_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    frame->body()->addWidget(_rows);
    // As on the Telegram page, the group stays for good and each render puts a new connection row
    // above it.
    _group = new SlidingRowsGroup(QStringLiteral("MaxNotificationRows"), _rows);
    rows->addWidget(_group);
    _linkNote = new LinkNotOpenedNote(QStringLiteral("MaxLinkNote"), frame);
    frame->body()->addWidget(_linkNote);
    frame->body()->addWidget(intro(kit::loc(QStringLiteral("bot_max_intro")), frame));
    addBotFeatures(frame->body(), frame);
    frame->body()->addStretch(1);
    if (_bloc) {
        QPointer<MaxBotScreen> self(this);
        // Unlike the Telegram page, this one copies nothing out of the state: render reads it from
        // the bloc again. The error message appears for each delivered state that carries the
        // error flag.
        kit::reactToState<MaxIntegrationState>(*_bloc, this, [self](const MaxIntegrationState &s) {
            if (!self) return;
            if (s.hasError) kit::CustomOverlaySnackbar::showError(self, kit::loc(QStringLiteral("bot_max_error")));
            self->render();
        });
        _bloc->setLinkNotOpened([self](const QString &link) {
            if (self) static_cast<LinkNotOpenedNote *>(self->_linkNote)->showLink(link);
        });
        // Asked for after the handlers are set, so that the answer finds them in place.
        _bloc->add(MaxIntegrationLoadEvent{});
        onResume(this, [self] {
            if (self) self->onApplicationResumed();
        });
    }
    render();
}

MaxBotScreen::~MaxBotScreen() {
    // As on the Telegram page, the bloc moves into the coroutine's parameter and stays alive until
    // its close has ended, even though the page is already destroyed.
    if (_bloc) {
        auto close = [](std::unique_ptr<MaxIntegrationBloc> b) -> QCoro::Task<> {
            auto job = b->close();
            co_await std::move(job);
        };
        async::detach(close(std::move(_bloc)), QStringLiteral("MAX page close"));
    }
}

// The user may come back from the bot with the connection made or removed, so the record is
// fetched anew.
void MaxBotScreen::onApplicationResumed() {
    if (_bloc) _bloc->add(MaxIntegrationLoadEvent{});
}

// Everything shown follows from the bloc's current state; the page keeps no values of its own
// between two calls.
void MaxBotScreen::render() {
    // As on the first call only the group is in the layout, index 0 holds a connection row only
    // when the count is above 1.
    auto *column = static_cast<QVBoxLayout *>(_rows->layout());
    // The connection row is built again from the values (the old one goes once the event that
    // changed it is handled); under it the group of notification rows stays.
    if (column->count() > 1)
        if (QLayoutItem *item = column->takeAt(0)) {
            if (QWidget *old = item->widget()) {
                old->hide();
                old->deleteLater();
            }
            delete item;
        }
    // Without a bloc a default state is used, so the rest of the method needs no further null
    // checks. The state is copied, which keeps the values steady while the rows are built.
    const MaxIntegrationState s = _bloc ? _bloc->state() : MaxIntegrationState{};
    // The rows ignore every input while the holder works.
    _rows->setAttribute(Qt::WA_TransparentForMouseEvents, s.isLoading);
    QPointer<MaxBotScreen> self(this);
    QWidget *trailing = nullptr;
    // The choice hangs on whether a record exists. Without one, an error offers a button to try
    // again and any other state shows the ring; with one, the switch stays even if a later request
    // fails.
    if (!s.integration) {
        if (s.hasError) {
            auto *retry = new kit::IconButton(QStringLiteral("assets/icons/repeat.svg"), 20, QSize(32, 32));
            retry->setObjectName(QStringLiteral("MaxRetryButton"));
            retry->setToolTip(kit::loc(QStringLiteral("bot_retry")));
            retry->setCursor(Qt::PointingHandCursor);
            QObject::connect(retry, &QAbstractButton::clicked, this, [self] {
                if (self && self->_bloc) self->_bloc->add(MaxIntegrationLoadEvent{});
            });
            trailing = retry;
        } else {
            trailing = new ProgressRing(nullptr);
        }
    } else {
        // "Connected" only from a loaded record; the switch waits for the holder's new record.
        auto *sw = new kit::BaseSwitch(s.integration->isActive(), [self](bool v) {
            if (!self || !self->_bloc) return;
            // The page stores no new value here and does not render. A render that comes before
            // the bloc has a new record builds the switch from the old one, so the row shows what
            // is recorded and not what was asked for.
            if (v) {
                self->_linkNote->hide(); // said again if this attempt fails too
                self->_bloc->add(MaxIntegrationConnectEvent{self.data()});
            } else self->_bloc->add(MaxIntegrationDisconnectEvent{});
        });
        sw->setObjectName(QStringLiteral("MaxConnectionSwitch"));
        trailing = sw;
    }
    column->insertWidget(0,
                         notificationTile(QStringLiteral("MaxConnectionRow"),
                                          kit::loc(QStringLiteral("bot_max_integration")), trailing, _rows));
    auto *group = static_cast<SlidingRowsGroup *>(_group);
    // The notification rows need both a record and an active connection; otherwise the group
    // closes, or stays closed.
    if (!(s.integration && s.integration->isActive())) {
        group->setRows({});
        return;
    }
    // The handlers only send the event. The rows change when the bloc publishes its next state,
    // which leads back to render.
    auto *assigned = new kit::BaseSwitch(s.integration->sendDelegatedNotification, [self](bool v) {
        if (self && self->_bloc) self->_bloc->add(UpdateMaxAssignedTasksNotificationEvent{v});
    });
    assigned->setObjectName(QStringLiteral("MaxAssignedSwitch"));
    QWidget *assignedRow = notificationTile(QStringLiteral("MaxAssignedRow"),
                                            kit::loc(QStringLiteral("bot_notify_assigned")), assigned, group);
    auto *messages = new kit::BaseSwitch(s.integration->sendTaskMessagesNotification, [self](bool v) {
        if (self && self->_bloc) self->_bloc->add(UpdateMaxMessagesNotificationEvent{v});
    });
    messages->setObjectName(QStringLiteral("MaxMessagesSwitch"));
    group->setRows({assignedRow,
                    notificationTile(QStringLiteral("MaxMessagesRow"), kit::loc(QStringLiteral("bot_notify_messages")),
                                     messages, group)});
}

// Null while the ring or the retry button is shown, that is, until there is a record.
kit::BaseSwitch *MaxBotScreen::connectionSwitch() const {
    return liveChild<kit::BaseSwitch>(_rows, QStringLiteral("MaxConnectionSwitch"));
}
// Found only after an error with no record to show; in other states the row holds the ring or the
// switch.
QAbstractButton *MaxBotScreen::retryButton() const {
    return liveChild<QAbstractButton>(_rows, QStringLiteral("MaxRetryButton"));
}
bool MaxBotScreen::notificationsShown() const { return static_cast<SlidingRowsGroup *>(_group)->isOpen(); }
kit::BaseSwitch *MaxBotScreen::assignedSwitch() const {
    return liveChild<kit::BaseSwitch>(_group, QStringLiteral("MaxAssignedSwitch"));
}

// ---- e-mail ---------------------------------------------------------------------------------------------

EmailSwitchScreen::EmailSwitchScreen(Kind kind, std::unique_ptr<IntegrationsBasicCubit> cubit, QString intakeAddress,
                                     std::function<void(const QString &)> openMailto, QWidget *parent)
    : QWidget(parent), _kind(kind), _cubit(std::move(cubit)) {
    // One class serves two pages: this flag chooses the texts, the icon, and whether the
    // instructions with the address are added.
    const bool byEmail = kind == Kind::taskByEmail;
    setObjectName(byEmail ? QStringLiteral("TaskByEmailScreen") : QStringLiteral("EmailReportScreen"));
    settings::SettingsScreenFrame *frame =
            botFrame(kit::loc(byEmail ? QStringLiteral("email_title") : QStringLiteral("report_title")), this);
    // The switch row: the icon (task by e-mail only), the title, the switch; the description under the title.
    auto *tile = new QWidget(frame);
    tile->setObjectName(QStringLiteral("TaskSettingTile"));
    auto *tileColumn = new QVBoxLayout(tile);
    tileColumn->setContentsMargins(0, 8, 0, 8);
    tileColumn->setSpacing(4);
    auto *line = new QHBoxLayout();
    line->setSpacing(12);
    if (byEmail)
        line->addWidget(new settings::SettingsIcon(QStringLiteral("assets/icons/calendar_today_simple.svg"),
                                                   QSize(24, 24), AppColorRole::iconPrimaryOrange500, tile));
    line->addWidget(label(kit::loc(byEmail ? QStringLiteral("email_notify_title") : QStringLiteral("report_title")), 16,
                          400, kit::textColor(), tile),
                    1);
    QPointer<EmailSwitchScreen> self(this);
    // The switch starts from the cubit's current value, or off when there is no cubit. In that
    // case a click reaches the handler and is dropped there.
    _switch = new kit::BaseSwitch(
            _cubit && _cubit->state().value,
            [self](bool v) {
                if (!self || !self->_cubit) return;
                // The change runs as a detached coroutine, so the click returns at once. The
                // outcome arrives as a state, and the subscription at the end of the constructor
                // sets the switch from it.
                auto job = self->_cubit->setIntegrations(v);
                async::detach(std::move(job), QStringLiteral("E-mail integration switch"));
            },
            tile);
    _switch->setObjectName(QStringLiteral("EmailIntegrationSwitch"));
    line->addWidget(_switch);
    tileColumn->addLayout(line);
    auto *description = label(kit::loc(byEmail ? QStringLiteral("email_notify_text") : QStringLiteral("report_text")),
                              14, 400, grey(), tile);
    // On the task page the description is indented to stand under the title: 24 px of icon plus 12
    // px of spacing make 36. The report page has no icon and so needs no indent.
    description->setContentsMargins(byEmail ? 36 : 0, 0, 0, 0);
    tileColumn->addWidget(description);
    frame->body()->addWidget(tile);
    // Only the task page explains how to send a mail. The report page ends after the switch row
    // and has no address label.
    if (byEmail) {
        auto *how = label(kit::loc(QStringLiteral("email_how")), 16, 400, kit::textColor(), frame);
        how->setContentsMargins(0, 8, 0, 8);
        frame->body()->addWidget(how);
        // The address is a link: a click writes a new mail to it in the mail program.
        _address = new QLabel(frame);
        _address->setObjectName(QStringLiteral("TaskIntakeAddress"));
        _address->setFont(kit::kitFont(14, 500));
        _address->setTextFormat(Qt::RichText);
        _address->setWordWrap(true);
        // The address goes in twice, encoded for its place: percent-encoded in the link and
        // HTML-escaped in the visible text. A plus sign becomes %2B in the link but is shown as +.
        // All five values must go into one arg call, which replaces them in a single pass; with
        // chained calls the %2 in that %2B would be taken for a placeholder.
        _address->setText(QStringLiteral("<span style=\"color:%1\">%2</span><a href=\"mailto:%3\" style=\"color:%4; "
                                         "text-decoration:none\">%5</a>")
                                  .arg(css(kit::role(AppColorRole::highContrastText, kit::textColor())),
                                       kit::loc(QStringLiteral("email_step1")).toHtmlEscaped(),
                                       QString::fromLatin1(QUrl::toPercentEncoding(intakeAddress, "@.")),
                                       css(kit::role(AppColorRole::textPrimaryOrange500, kit::primaryColor())),
                                       intakeAddress.toHtmlEscaped()));
        _address->setCursor(Qt::PointingHandCursor);
        // QLabel does not open links itself unless told to; it emits this signal. Only mailto
        // links are passed on, and without an openMailto function the click has no effect.
        connect(_address, &QLabel::linkActivated, this, [openMailto](const QString &link) {
            if (openMailto && link.startsWith(QLatin1String("mailto:"))) openMailto(link);
        });
        frame->body()->addWidget(featureItem(QStringLiteral("assets/icons/mail20x20.svg"), _address,
                                             kit::loc(QStringLiteral("email_step1_text")), frame));
        frame->body()->addWidget(
                featureItem(QStringLiteral("assets/icons/checkbox_checked.svg"),
                            label(kit::loc(QStringLiteral("email_step2")), 14, 500, kit::textColor(), nullptr),
                            kit::loc(QStringLiteral("email_step2_text")), frame));
        frame->body()->addWidget(
                featureItem(QStringLiteral("assets/icons/download.svg"),
                            label(kit::loc(QStringLiteral("email_step3")), 14, 500, kit::textColor(), nullptr),
                            kit::loc(QStringLiteral("email_step3_text")), frame));
    }
    frame->body()->addStretch(1);
    // Each new state sets the existing switch, so this page is never rebuilt.
    if (_cubit)
        kit::rebuildOnState<IntegrationsBasicState>(*_cubit, this, [self](const IntegrationsBasicState &s) {
            if (self) self->_switch->setValue(s.value);
        });
}

EmailSwitchScreen::~EmailSwitchScreen() {
    // The cubit moves into the coroutine in the same way as the blocs above, so a change still
    // being closed does not depend on the page.
    if (_cubit) {
        auto close = [](std::unique_ptr<IntegrationsBasicCubit> c) -> QCoro::Task<> {
            auto job = c->close();
            co_await std::move(job);
        };
        async::detach(close(std::move(_cubit)), QStringLiteral("E-mail integration close"));
    }
}

// ---- follow us ----------------------------------------------------------------------------------------------

QString SubscribeSocialScreen::headerPicture(const QString &languageCode) {
    // Keeps the language and drops the region, with either separator: "pt_BR" and "pt-BR" both
    // become "pt", and "RU" becomes "ru".
    QString code = languageCode.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
    if (code == QLatin1String("iw")) code = QStringLiteral("he");
    if (code == QLatin1String("in")) code = QStringLiteral("id");
    // Pictures exist for these four languages. Any other code, an empty one included, gets the
    // English picture: "de" ends at subscribe_us_en.png.
    if (code == QLatin1String("pt") || code == QLatin1String("ru") || code == QLatin1String("es") ||
        code == QLatin1String("en"))
        return QStringLiteral("assets/images/subscribe_us_%1.png").arg(code);
    return QStringLiteral("assets/images/subscribe_us_en.png");
}

namespace integrations_screens_local {
// The header band drawn in place of the picture: the maker's invitation on the accent colour.
class SocialHeader : public QWidget {
public:
    explicit SocialHeader(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("SocialHeader"));
        // Only the height is fixed; the width follows the page, and the text wraps within it.
        setFixedHeight(120);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The gradient runs from the top left to the bottom right corner. It is made anew on each
        // paint because the end point depends on the current size.
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, kit::primaryColor());
        g.setColorAt(1, kit::role(AppColorRole::detailTangerine, kit::primaryColor()));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(path, g);
        p.setPen(Qt::white);
        p.setFont(kit::kitFont(18, 600));
        // The text keeps 24 px from both sides. It is looked up while painting, so a repaint after
        // a change of language shows the new text.
        p.drawText(rect().adjusted(24, 0, -24, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
                   kit::loc(QStringLiteral("social_header")));
    }
};
} // namespace integrations_screens_local
using namespace integrations_screens_local;

// The rows are built once, here, so the addresses and the texts are those valid when the page is
// created.
SubscribeSocialScreen::SubscribeSocialScreen(bool isSection, std::function<void(const QString &)> openUrl,
                                             QWidget *parent)
    : QWidget(parent), _header(headerPicture(kit::language())) {
    setObjectName(QStringLiteral("SubscribeSocialScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *frame =
            new settings::SettingsScreenFrame(kit::loc(QStringLiteral("settings_section_social")), isSection, this);
    column->addWidget(frame);
    frame->body()->setSpacing(8);
    frame->body()->addWidget(new SocialHeader(frame));
    auto *section = new settings::SettingsSection(frame);
    struct Channel {
        const char *title, *icon, *env, *fallback;
    };
    // The maker's channels are configuration values.
    const Channel channels[] = {
            {"social_telegram", "assets/icons/telegram_socnets.svg", "VELORA_SOCIAL_TELEGRAM",
             "https://t.me/velora_app"},
            {"social_max", "assets/icons/max_socnets.svg", "VELORA_SOCIAL_MAX", "https://max.ru/velora_app"},
            {"social_vk", "assets/icons/vk_socnets.svg", "VELORA_SOCIAL_VK", "https://vk.com/velora_app"},
            {"social_youtube", "assets/icons/yt_socnets.svg", "VELORA_SOCIAL_YOUTUBE",
             "https://www.youtube.com/@velora_app"},
            {"social_rutube", "assets/icons/rt_socnets.svg", "VELORA_SOCIAL_RUTUBE",
             "https://rutube.ru/channel/velora_app"}};
    // The rows appear in the order of the table.
    for (const Channel &c : channels) {
        // The environment variable overrides the built-in address; the fallback serves only when
        // the variable is not set.
        const QString url = qEnvironmentVariable(c.env, QString::fromLatin1(c.fallback));
        settings::SettingsItem::Options o;
        o.icon = QString::fromLatin1(c.icon);
        o.title = kit::loc(QString::fromLatin1(c.title));
        o.iconSize = 24;
        o.verticalPadding = 10;
        o.leftPadding = 8;
        o.iconSpacing = 8;
        o.tintIcon = false;
        // The function and the address are copied into the handler, as the loop variables are gone
        // by the time of a tap. With an empty openUrl the tap does nothing.
        o.onTap = [openUrl, url] {
            if (openUrl) openUrl(url);
        };
        auto *row = new settings::SettingsItem(o, section);
        row->setObjectName(QStringLiteral("SocialRow_") + QString::fromLatin1(c.title));
        section->addRow(row);
    }
    frame->body()->addWidget(section);
    frame->body()->addStretch(1);
}

// ---- tiles ----------------------------------------------------------------------------------------------------

namespace integrations_screens_local {
// The title is a translation key, turned into text where it is used, because a static table is
// filled before any language is known.
struct ListRowSpec {
    TaskListWidgetType type;
    const char *title, *icon;
};
// The order here is the order of rows on the page. chooseList also searches this table for the
// title it saves with a list, so a new list type needs an entry here.
const ListRowSpec kListRows[] = {{TaskListWidgetType::today, "widgets_today", "assets/icons/widget_today.svg"},
                                 {TaskListWidgetType::unsorted, "widgets_inbox", "assets/icons/widget_unsorted.svg"},
                                 {TaskListWidgetType::inWork, "widgets_in_progress", "assets/icons/widget_work.svg"},
                                 {TaskListWidgetType::unreaded, "widgets_unread", "assets/icons/widget_unreaded.svg"},
                                 {TaskListWidgetType::project, "widgets_project", "assets/icons/widget_project.svg"}};

// A row of the tile settings: icon, title, and a check mark or a value at the end.
class TileRow : public QAbstractButton {
public:
    // The row paints itself completely; the base class supplies the text, the clicks and the
    // keyboard handling.
    TileRow(const QString &icon, const QString &title, QWidget *parent) : QAbstractButton(parent), _icon(icon) {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the row when the mouse enters or leaves. Without it the hover fill,
        // which depends on underMouse, would not follow the pointer.
        setAttribute(Qt::WA_Hover);
        setFixedHeight(44);
    }
    // Hides the method of the same name in QAbstractButton, which is not virtual and works on a
    // flag of its own. The mark is therefore set and read only through a TileRow pointer, with
    // isMarked as the counterpart.
    void setChecked(bool c) {
        _checked = c;
        update();
    }
    bool isMarked() const { return _checked; }
    // Once a value has been set, even an empty one, the row shows the value and no longer the
    // check mark.
    void setValue(const QString &value, bool accent) {
        _value = value;
        _accent = accent;
        _hasValue = true;
        update();
    }
    QString value() const { return _value; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) p.fillRect(rect(), kit::withOpacity(kit::textColor(), 0.04));
        settings::paintSettingsIcon(p, QRectF(12, (height() - 24) / 2.0, 24, 24), _icon, QSize(24, 24),
                                    kit::role(AppColorRole::iconPrimaryOrange500, kit::primaryColor()));
        p.setFont(kit::kitFont(16));
        p.setPen(kit::textColor());
        // The text starts after the icon: 12 px margin, 24 px icon and 12 px gap.
        const int textLeft = 48;
        const int titleWidth = p.fontMetrics().horizontalAdvance(text());
        p.drawText(QRect(textLeft, 0, titleWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (_hasValue) {
            p.setPen(_accent ? kit::role(AppColorRole::textPrimaryOrange500, kit::primaryColor()) : grey());
            // The value gets what the title leaves free. With a row 400 px wide and a title of 100
            // px, left is 48 + 100 + 16 = 164 and w is 400 - 16 - 164 = 220. In a row of 150 px
            // the sum would be -30, and the lower limit of 0 keeps the rectangle valid.
            const int left = textLeft + titleWidth + 16;
            const int w = std::max(0, width() - 16 - left);
            p.drawText(QRect(left, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight,
                       p.fontMetrics().elidedText(_value, Qt::ElideRight, w));
        } else if (_checked) {
            settings::paintSettingsIcon(p, QRectF(width() - 16 - 20, (height() - 20) / 2.0, 20, 20),
                                        QStringLiteral("assets/icons/check_status.svg"), QSize(20, 20),
                                        kit::role(AppColorRole::iconPrimaryOrange500, kit::primaryColor()));
        }
    }

private:
    QString _icon;
    bool _checked = false;
    QString _value;
    bool _accent = false;
    // Separate from the text because an empty value is still a value: a chosen project without a
    // name must not fall back to the check mark.
    bool _hasValue = false;
};

// The box of rows: corners of 8 on the chip colour, dividers starting under the text.
class TileBox : public QWidget {
public:
    explicit TileBox(QWidget *parent) : QWidget(parent) {
        auto *c = new QVBoxLayout(this);
        c->setContentsMargins(0, 8, 0, 8);
        c->setSpacing(0);
    }
    // Rows appear in the order of the calls. A divider goes in before each row except the first,
    // so none is left at the bottom of the box.
    void addRow(QWidget *row) {
        auto *c = static_cast<QVBoxLayout *>(layout());
        if (c->count() > 0) {
            auto *line = new QWidget(this);
            line->setFixedHeight(1);
            line->setObjectName(QStringLiteral("TileDivider"));
            line->setStyleSheet(QStringLiteral("background: %1; margin-left: 40px;")
                                        .arg(css(kit::role(AppColorRole::surfaceBorder, kit::hintColor()))));
            // The line sits in a wrapper whose left margin holds the indent, so the line's own
            // widget can stay a plain coloured strip 1 px high.
            auto *indent = new QWidget(this);
            auto *h = new QHBoxLayout(indent);
            h->setContentsMargins(40, 0, 0, 0);
            line->setParent(indent);
            h->addWidget(line);
            indent->setFixedHeight(1);
            c->addWidget(indent);
        }
        row->setParent(this);
        c->addWidget(row);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, kit::role(AppColorRole::chipBackground, kit::surfaceColor()));
    }
};
} // namespace integrations_screens_local
using namespace integrations_screens_local;

WidgetsSettingsScreen::WidgetsSettingsScreen(bool isSection, SettingsService &settings, ProjectPicker pickProject,
                                             QWidget *parent)
    : QWidget(parent), _isSection(isSection), _settings(settings), _pickProject(std::move(pickProject)),
      _data(std::make_unique<TaskListWidgetTypeData>()) {
    setObjectName(QStringLiteral("WidgetsSettingsScreen"));
    // A setting holds one of several types. If the stored value is not of the expected type, the
    // default made above stays in force; the same goes for the create type below.
    const SettingValue list = _settings.getParameter(SettingsArgument::tasklistWidgetType);
    if (const auto *d = std::get_if<TaskListWidgetTypeData>(&list)) *_data = *d;
    const SettingValue create = _settings.getParameter(SettingsArgument::createWidgetType);
    if (const auto *n = std::get_if<qint64>(&create)) _createType = int(*n);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// A running chooseList holds a share of this flag and reads it after its wait to learn that the
// page is gone.
WidgetsSettingsScreen::~WidgetsSettingsScreen() { *_alive = false; }

void WidgetsSettingsScreen::rebuild() {
    // The row that held the keys holds them again on the new page (the old one goes without
    // passing them on through the dialog).
    QWidget *focus = QApplication::focusWidget();
    // The focus is remembered by object name, since the widget itself is about to be replaced.
    // Names are made from the type or index number, so the new row has the same one. If the focus
    // is outside this content the string stays empty and no focus is moved.
    const QString focused = _content && focus && _content->isAncestorOf(focus) ? focus->objectName() : QString();
    QWidget *old = _content;
    _content = new QWidget(this);
    auto *outer = new QVBoxLayout(_content);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new settings::SettingsScreenFrame(kit::loc(QStringLiteral("settings_section_widgets")), _isSection,
                                                    _content);
    outer->addWidget(frame);
    QVBoxLayout *body = frame->body();
    body->setContentsMargins(16, 8, 16, 8);
    body->setSpacing(8);
    body->addWidget(label(kit::loc(QStringLiteral("widgets_list_prompt")), 16, 400, kit::textColor(), frame));
    auto *lists = new TileBox(frame);
    QPointer<WidgetsSettingsScreen> self(this);
    for (const ListRowSpec &spec : kListRows) {
        auto *row = new TileRow(QString::fromLatin1(spec.icon), kit::loc(QString::fromLatin1(spec.title)), lists);
        row->setObjectName(QStringLiteral("WidgetListRow%1").arg(int(spec.type)));
        // The project row shows a value instead of a mark: the name of the chosen project in the
        // accent colour, or the "not selected" text in grey.
        if (spec.type == TaskListWidgetType::project) {
            if (_data->type == TaskListWidgetType::project) row->setValue(_data->name.value_or(QString()), true);
            else row->setValue(kit::loc(QStringLiteral("widgets_not_selected")), false);
        } else {
            row->setChecked(_data->type == spec.type);
        }
        const int type = int(spec.type);
        // The coroutine is detached because the choice of a project waits for the user. For the
        // other lists it runs to its end within the click and rebuilds the page, the clicked row
        // included.
        connect(row, &QAbstractButton::clicked, this, [self, type] {
            if (!self) return;
            auto job = self->chooseList(type);
            async::detach(std::move(job), QStringLiteral("Tile list choice"));
        });
        lists->addRow(row);
    }
    body->addWidget(lists);
    body->addWidget(label(kit::loc(QStringLiteral("widgets_create_prompt")), 16, 400, kit::textColor(), frame));
    auto *creates = new TileBox(frame);
    const char *createRows[][2] = {{"widgets_today", "assets/icons/widget_today.svg"},
                                   {"widgets_inbox", "assets/icons/widget_unsorted.svg"}};
    // The index is also the value that gets stored: 0 for today and 1 for the inbox. Changing the
    // order of the table would change the meaning of settings already saved.
    for (int v = 0; v < 2; ++v) {
        auto *row = new TileRow(QString::fromLatin1(createRows[v][1]), kit::loc(QString::fromLatin1(createRows[v][0])),
                                creates);
        row->setObjectName(QStringLiteral("WidgetCreateRow%1").arg(v));
        row->setChecked(_createType == v);
        connect(row, &QAbstractButton::clicked, this, [self, v] {
            if (self) self->chooseCreate(v);
        });
        creates->addRow(row);
    }
    body->addWidget(creates);
    body->addStretch(1);
    layout()->addWidget(_content);
    // The new row must be in place before it can take the focus, and it takes it before the old
    // content is hidden. Hiding first would make Qt pass the focus on to some other widget.
    if (!focused.isEmpty())
        if (auto *again = _content->findChild<QWidget *>(focused)) again->setFocus(Qt::OtherFocusReason);
    if (old) {
        layout()->removeWidget(old);
        old->hide();
        old->deleteLater(); // may hold the row whose click rebuilds the page
    }
}

void WidgetsSettingsScreen::store(const TaskListWidgetTypeData &data) {
    *_data = data;
    // The page is redrawn from _data before the write has finished, so the choice shows at once.
    rebuild();
    // Kept on this device only; the tile state announces it to the tile updater.
    auto write = _settings.updateParameter(SettingsArgument::tasklistWidgetType, SettingValue(data));
    async::detach(std::move(write), QStringLiteral("Tile list setting"));
    // Listeners get a shared copy of their own, independent of the page and of the caller's
    // temporary.
    TasksEventBus::instance().fire<TaskListWidgetTypeUpdatedEvent>(std::make_shared<const TaskListWidgetTypeData>(data),
                                                                   true);
}

// Handles a tap on a list row. Plain lists are stored without any wait; a project goes through the
// picker first, and the page may be closed in the meantime.
QCoro::Task<> WidgetsSettingsScreen::chooseList(int type) {
    const auto kind = TaskListWidgetType(type);
    if (kind != TaskListWidgetType::project) {
        QString title;
        for (const ListRowSpec &spec : kListRows)
            if (spec.type == kind) title = kit::loc(QString::fromLatin1(spec.title));
        // The title is saved as text in the language in use at the time of the choice. There is no
        // project, so the uid stays empty.
        store(TaskListWidgetTypeData{kind, std::nullopt, title});
        co_return;
    }
    // Without a picker function a tap on the project row changes nothing.
    if (!_pickProject) co_return;
    // The flag must be copied before the wait: the copy in the coroutine frame outlives the page,
    // while the member would be gone with it.
    const std::shared_ptr<bool> alive = _alive;
    auto pick = _pickProject(this);
    const QVariant picked = co_await std::move(pick);
    // The page may have been destroyed while the picker was open. From here on members may be used
    // only because this check has passed.
    if (!*alive) co_return;
    // A dismissal, or a choice without a project, changes nothing.
    const QVariantMap project = picked.toMap();
    const QString uid = project.value(QStringLiteral("uid")).toString();
    // An invalid result turns into an empty map, and so into an empty uid; a project counts as
    // chosen only when the uid is there. The name may be missing and is then stored empty.
    if (!picked.isValid() || uid.isEmpty()) co_return;
    store(TaskListWidgetTypeData{TaskListWidgetType::project, uid, project.value(QStringLiteral("name")).toString()});
}

// The value is written as qint64 because that is the type the constructor looks for when it reads
// the setting back.
void WidgetsSettingsScreen::chooseCreate(int value) {
    auto write = _settings.updateParameter(SettingsArgument::createWidgetType, SettingValue(qint64(value)));
    async::detach(std::move(write), QStringLiteral("Tile add setting"));
    TasksEventBus::instance().fire<CreateWidgetTypeUpdatedEvent>(value);
    // The field is set before rebuild, which compares it with each row's index to place the check
    // mark.
    _createType = value;
    rebuild();
}

// The old content is hidden when rebuild ends, so the row found belongs to the current page. Null
// for a type that has no row.
QAbstractButton *WidgetsSettingsScreen::listRow(int type) const {
    return liveChild<QAbstractButton>(this, QStringLiteral("WidgetListRow%1").arg(type));
}
QAbstractButton *WidgetsSettingsScreen::createRow(int value) const {
    return liveChild<QAbstractButton>(this, QStringLiteral("WidgetCreateRow%1").arg(value));
}
bool WidgetsSettingsScreen::listRowChecked(int type) const {
    // The cast holds because rebuild gives these names only to TileRow objects, and a null pointer
    // stays null. A missing row counts as not marked.
    auto *r = static_cast<TileRow *>(listRow(type));
    return r && r->isMarked();
}
bool WidgetsSettingsScreen::createRowChecked(int value) const {
    auto *r = static_cast<TileRow *>(createRow(value));
    return r && r->isMarked();
}
// Gives the text at the end of the project row: the project's name, the "not selected" text, or an
// empty string when there is no such row.
QString WidgetsSettingsScreen::projectText() const {
    auto *r = static_cast<TileRow *>(listRow(int(TaskListWidgetType::project)));
    return r ? r->value() : QString();
}

} // namespace vel::integrations
