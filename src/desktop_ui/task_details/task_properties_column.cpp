/*
 * Draws the column of tiles that shows a task's status, creator and properties and lets the user
 * change them. Rules without side effects first decide, from the task, the login and the
 * configured order, which properties get a row and which get an offer, and rebuild() turns the
 * result into tiles. A click starts a coroutine that opens a picker and sends an event to a bloc;
 * the state that comes back goes through apply(), which redraws. The coroutines share the _alive,
 * _picking, _pickerOpen and _busy flags, and after a wait they must test _alive before they touch
 * a member.
 */
#include "desktop_ui/task_details/task_properties_column.h"

#include "domain/bloc/add_task/add_task_bloc.h"

#include "core/async/async.h"
#include "core/extensions/string_extension.h"
#include "core/helpers/task_helper.h"
#include "core/locator/service_locator.h"
#include "core/utils/dates/date_format_service.h"
#include "core/utils/logger/logger.h"
#include "data/services/settings_service/settings_service.h"
#include "desktop_ui/modals/desktop_selector.h"
#include "desktop_ui/pickers/desktop_pickers.h"
#include "desktop_ui/pickers/inline_property_editor.h"
#include "desktop_ui/pickers/list_pickers.h"
#include "desktop_ui/pickers/small_dialogs.h"
#include "desktop_ui/widget/base/desktop_task_status_picker.h"
#include "domain/stream/event_buses.h"
#include "screens/home/app_scope.h"
#include "screens/task_list/task_status_change.h"
#include "screens/widgets/overlays/overlay_snackbar.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QAbstractButton>
#include <algorithm>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QStyleHints>
#include <QTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vel::task_details {

using namespace kit;
using P = TaskCreationProperty;

namespace {

// HexArgb keeps the alpha channel, as #AARRGGBB, so half-transparent colours survive the trip
// through a style sheet. The default form of QColor::name() would drop it.
QString colCss(QColor c) { return c.name(QColor::HexArgb); }

// A term counts as a date only when both ends are real: a begin in year 1900 or an end in year
// 9000 marks an empty side. A begin in 2024 with an end in 9000 is therefore no date.
bool hasDate(const TaskElement &t) { return t.termBegin.date().year() != 1900 && t.termEnd.date().year() != 9000; }

// A series needs a stored map, a value under seriesType and that value not 0. A key that is there
// with a null value counts as no series. The task's isRepeated flag is not looked at here.
bool repeats(const TaskElement &t) {
    if (!t.repeatInfo) return false;
    const auto it = t.repeatInfo->find(QStringLiteral("seriesType"));
    return it != t.repeatInfo->end() && it.value() && *it.value() != 0;
}

// A missing key and a key with a null value both give the fallback, so callers need no test of
// their own. A stored 0 is a value and is returned as 0 even when the fallback is another number.
qint64 seriesValue(const RepeatInfo &s, const char *key, qint64 fallback = 0) {
    const auto it = s.find(QString::fromLatin1(key));
    return it != s.end() && it.value() ? *it.value() : fallback;
}

// The switch has no default case, so a compiler with switch warnings on can point here when the
// enum grows. A value outside the list becomes notMy.
StatusRelation relationOf(TaskAssignmentType t) {
    switch (t) {
    case TaskAssignmentType::my: return StatusRelation::my;
    case TaskAssignmentType::byMe: return StatusRelation::byMe;
    case TaskAssignmentType::toMe: return StatusRelation::toMe;
    case TaskAssignmentType::shared: return StatusRelation::shared;
    case TaskAssignmentType::notMy: return StatusRelation::notMy;
    }
    return StatusRelation::notMy;
}

// Accepts a colour with or without its leading # and with spaces around it. Empty or unreadable
// text gives a transparent colour, which callers take as "no colour" by testing the alpha for 0.
// For example "ff0000" is read as "#ff0000", while "red" becomes "#red", which is no hex colour,
// and ends up transparent.
QColor hexColor(const QString &hex) {
    if (hex.isEmpty()) return Qt::transparent;
    QString h = hex.trimmed();
    if (!h.startsWith(u'#')) h.prepend(u'#');
    QColor c(h);
    return c.isValid() ? c : QColor(Qt::transparent);
}

// A property block: a rounded tile on the block background. With an action it is a button (a
// click, Space or Enter with the focus on it, or an accessibility press runs it); without one it
// only shows its value and is disabled.
class PropertyTile : public QAbstractButton {
public:
    // The action is handed the tile itself. Callers decide whether a property can be changed by
    // passing a function or an empty one. The layout starts out empty, and the caller fills it
    // through row.
    PropertyTile(std::function<void(QWidget *)> onClick, QWidget *parent) : QAbstractButton(parent) {
        setMinimumHeight(36);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        // With this attribute Qt repaints the tile when the pointer enters or leaves, which the
        // hover fill in paintEvent() depends on.
        setAttribute(Qt::WA_Hover);
        if (onClick) {
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::StrongFocus);
            connect(this, &QAbstractButton::clicked, this, [this, run = std::move(onClick)] { run(this); });
        } else {
            setFocusPolicy(Qt::NoFocus);
            QAbstractButton::setEnabled(false);
        }
        row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(8);
    }
    // The size methods ask the layout, because a bare QAbstractButton knows nothing of the widgets
    // placed in it. The height follows the width, since the labels wrap: a longer text makes a
    // taller tile, but never one under 36 pixels.
    QSize sizeHint() const override { return row->sizeHint().expandedTo(QSize(0, 36)); }
    QSize minimumSizeHint() const override { return row->minimumSize().expandedTo(QSize(0, 36)); }
    bool hasHeightForWidth() const override { return row->hasHeightForWidth(); }
    int heightForWidth(int w) const override { return std::max(36, row->heightForWidth(w)); }
    QHBoxLayout *row;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = role(AppColorRole::taskPropertyBlockBackground, surfaceColor());
        // A tile without an action is disabled and so keeps its plain fill under the pointer;
        // nothing suggests that it can be clicked.
        if (isEnabled() && (underMouse() || isDown())) fill = role(AppColorRole::hoverBackground, fill);
        p.setBrush(fill);
        const QColor edge = hasFocus() ? primaryColor()
                                       : role(AppColorRole::taskPropertyBlockBorder, withOpacity(textColor(), 0.12));
        p.setPen(QPen(edge, 1));
        // Half a pixel in on each side puts the one-pixel border wholly inside the widget, so it
        // is neither cut off nor blurred over two pixels.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    // QAbstractButton handles Space by itself; Return and Enter are added here. They go through
    // click(), which does nothing on a disabled button, so the keyboard cannot get round a tile
    // that is switched off.
    void keyPressEvent(QKeyEvent *e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(e);
    }
};

// A pill of a chip: its colour, or a border in the text colour when it has none.
class ChipBox : public QWidget {
public:
    ChipBox(QColor background, QColor foreground, QWidget *parent)
        : QWidget(parent), _background(background), _foreground(foreground) {}
    // An outline drawn whatever the fill (a colour marker's pill); without one only a clear chip
    // is outlined, in its text colour.
    void setOutline(QColor outline) { _outline = outline; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool clear = _background.alpha() == 0;
        p.setBrush(_background);
        // An outline that was set wins over everything. Without one, a clear chip gets a border in
        // half its text colour, so that it still reads as a pill, and a coloured chip gets no
        // border.
        if (_outline.isValid()) p.setPen(QPen(_outline, 1));
        else p.setPen(clear ? QPen(withOpacity(_foreground, 0.5), 1) : QPen(Qt::NoPen));
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }

private:
    QColor _background, _foreground, _outline;
};

// Wraps by default, which suits the values in the tiles of this narrow column. Callers that need
// one line, such as chips and names, switch wrapping off afterwards.
QLabel *plainLabel(const QString &text, double px, QColor color, QWidget *parent, int weight = 400) {
    auto *l = new QLabel(text, parent);
    // Synced names are plain text, never markup.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(kitFont(px, weight));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(colCss(color)));
    return l;
}

QColor selectedText() { return role(AppColorRole::taskPropertySelectedText, textColor()); }

// A person's round picture (the outline icon where the app shows no photos), in a box of `box`.
QWidget *personAvatar(const QString &uid, int box, double radius, QWidget *parent) {
    QWidget *avatar = nullptr;
    // The avatar factory needs a scope, a factory set in it and a uid. It may still return null,
    // so the test for the outline icon comes after the call and not in an else branch.
    if (const AppScope *scope = AppScope::current(); scope && scope->makeAvatar && !uid.isEmpty())
        avatar = scope->makeAvatar(uid, radius, parent);
    if (!avatar) {
        auto *icon =
                new SvgIcon(QStringLiteral("assets/icons/user.svg"), QSize(int(radius * 2), int(radius * 2)), parent);
        icon->setTintRole(AppColorRole::iconGrey500);
        avatar = icon;
    }
    avatar->setFixedSize(box, box);
    // Mouse events pass through to the tile or card behind, so a press on the picture counts as a
    // click or a hold on its row.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    return avatar;
}

// The card shown while the pointer is held on a person: the picture, the name and the e-mail
// ("Assign" when there is nobody).
QWidget *personPreviewCard(const std::optional<Persons> &person) {
    // The card is made without a parent and handed to the overlay by HoldPreview. Its style rule
    // is bound to the object name, so the background and the round corners do not spread to the
    // labels inside.
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("PerformerPreview"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#PerformerPreview { background: %1; border-radius: 8px; }")
                                .arg(colCss(role(AppColorRole::performerPreviewBackground, textColor()))));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 16, 8);
    row->setSpacing(10);
    row->addWidget(personAvatar(person ? person->uid : QString(), 48, 24, card));
    auto *col = new QVBoxLayout;
    col->setSpacing(2);
    const QColor inverse = role(AppColorRole::inverseText, Qt::white);
    if (person && !person->name.isEmpty()) {
        auto *name = plainLabel(person->name, 16, inverse, card, 500);
        name->setWordWrap(false);
        col->addWidget(name);
    }
    auto *mail = person
            ? plainLabel(person->email, 14, inverse, card)
            : plainLabel(loc(QStringLiteral("tl_menu_assign")), 14, role(AppColorRole::textGrey500, hintColor()), card);
    mail->setWordWrap(false);
    col->addWidget(mail);
    row->addLayout(col);
    // The card has no parent layout to size it, so it takes the size of its content here, before
    // it is shown.
    card->adjustSize();
    return card;
}

// Holding the mouse button on a widget shows a person's card beside the pointer until the button
// is released; a release after the card showed is not a click.
class HoldPreview : public QObject {
public:
    // The preview is a child of its target and is deleted with it. That is why callers create one
    // with a bare new and keep no pointer, and why _target is valid as long as the filter runs.
    HoldPreview(QWidget *target, std::function<QWidget *()> card)
        : QObject(target), _target(target), _card(std::move(card)) {
        _timer.setSingleShot(true);
        _timer.setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
        connect(&_timer, &QTimer::timeout, this, [this] {
            _shown = true;
            CustomOverlayController::instance().show(_target, _at, _card());
        });
        target->installEventFilter(this);
    }
    // Without this, a tile that is deleted while the button is still held would leave its card on
    // the screen.
    ~HoldPreview() override {
        if (_shown) CustomOverlayController::instance().hide();
    }

protected:
    // A press starts the timer and passes on. A release before it runs out stops it and goes on to
    // the target as an ordinary click. A release after the card showed hides the card and is
    // swallowed by returning true, so the button never completes its click and no picker opens.
    bool eventFilter(QObject *, QEvent *e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto *m = static_cast<QMouseEvent *>(e);
            if (m->button() == Qt::LeftButton) {
                _at = m->globalPosition();
                _shown = false;
                _timer.start();
                // A plain widget takes the press itself, so the release comes back to it.
                if (!qobject_cast<QAbstractButton *>(_target)) {
                    e->accept();
                    return true;
                }
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            _timer.stop();
            if (_shown) {
                _shown = false;
                CustomOverlayController::instance().hide();
                // The button was denied its release and would stay drawn as pressed.
                // setDown(false) lets it up without emitting clicked.
                if (auto *b = qobject_cast<QAbstractButton *>(_target)) b->setDown(false);
                return true;
            }
            break;
        // A target that was hidden in mid-press, as rebuild() does with its old tiles, must not
        // bring up a card afterwards.
        case QEvent::Hide: _timer.stop(); break;
        default: break;
        }
        return false;
    }

private:
    QWidget *_target;
    // A factory and not a finished card: the card is built when the hold succeeds, so tiles that
    // nobody holds cost no extra widgets.
    std::function<QWidget *()> _card;
    QTimer _timer;
    // The global position of the press. The card appears there even if the pointer has moved
    // since.
    QPointF _at;
    bool _shown = false;
};

// The creator's badge: an arrow in a small circle, red when the task was given to the user.
class CreatorBadge : public QWidget {
public:
    CreatorBadge(bool toMe, QWidget *parent) : QWidget(parent), _toMe(toMe) {
        setFixedSize(16, 16);
        setObjectName(toMe ? QStringLiteral("CreatorBadgeRed") : QStringLiteral("CreatorBadge"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor edge =
                _toMe ? role(AppColorRole::borderRed, Qt::red) : role(AppColorRole::sharedTaskIndicator, textColor());
        const QColor ink =
                _toMe ? role(AppColorRole::iconRed, Qt::red) : role(AppColorRole::sharedTaskIndicator, textColor());
        p.setPen(QPen(edge, 1));
        p.setBrush(surfaceColor());
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        QPen arrow(ink, 1.4);
        arrow.setCapStyle(Qt::RoundCap);
        arrow.setJoinStyle(Qt::RoundJoin);
        p.setPen(arrow);
        // The arrow is drawn in fixed coordinates for the 16 by 16 size set in the constructor: a
        // shaft at the middle height 8 from 4.5 to 11.5, and a head that reaches 3 up and 3 down.
        // A change of the badge's size needs new numbers here.
        p.drawLine(QPointF(4.5, 8), QPointF(11.5, 8));
        p.drawPolyline(QPolygonF{QPointF(8.5, 5), QPointF(11.5, 8), QPointF(8.5, 11)});
    }

private:
    bool _toMe;
};

// A small pill: text on a colour (transparent ones get a border in the text colour).
QWidget *chip(const QString &text, QColor background, QColor foreground, QWidget *parent, const QString &icon = {},
              QWidget *leading = nullptr) {
    // Some callers cast the returned widget back to ChipBox to set an outline, with a static_cast
    // that checks nothing. The widget made here must therefore stay a ChipBox.
    auto *w = new ChipBox(background, foreground, parent);
    w->setObjectName(QStringLiteral("PropertyChip"));
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(8, 2, 8, 2);
    h->setSpacing(4);
    // A leading widget wins over an icon when both are given. The chip adopts it, so it may be
    // created without a parent.
    if (leading) {
        leading->setParent(w);
        h->addWidget(leading);
        h->addSpacing(2);
    } else if (!icon.isEmpty()) {
        auto *i = new SvgIcon(icon, QSize(14, 14), w);
        i->setTint(foreground);
        h->addWidget(i);
    }
    auto *l = plainLabel(text, 12, foreground, w);
    // Without wrapping, the label asks for the width of its whole text, and FlowBox then places
    // the chip by that width.
    l->setWordWrap(false);
    h->addWidget(l);
    return w;
}

// A row that wraps its children onto new lines (chips).
class FlowBox : public QWidget {
public:
    explicit FlowBox(QWidget *parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum); }
    // The box adopts the widget and keeps the order in which widgets were added. It has no layout
    // of its own, so updateGeometry() is what tells the layout around it that the needed height
    // may have changed.
    void add(QWidget *w) {
        w->setParent(this);
        _items << w;
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override { return {200, heightForWidth(200)}; }
    // Before the first layout the width is 0, and 200 stands in for it. Measured at 0, the
    // children would each take a line of their own and the box would ask for far too much height.
    QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : 200)}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // Measures and places with the same code, so the height promised by heightForWidth() fits what
    // resizeEvent() lays out. With a width of 100 and two chips of 60 by 20 and 50 by 20, the
    // first ends with x at 64; 64 + 50 is over 100, so the second goes to y = 24, and the result
    // is 44. An empty box has height 0.
    int place(int width, bool apply) const {
        int x = 0, y = 0, line = 0;
        for (QWidget *w : _items) {
            // A child wider than the box is cut to its width. As a line is broken only when x is
            // above 0, such a child at the start of a line leaves no empty line before it.
            const QSize s = w->sizeHint().boundedTo(QSize(width, 1000));
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += line + 4;
                line = 0;
            }
            if (apply) w->setGeometry(x, y, s.width(), s.height());
            x += s.width() + 4;
            line = std::max(line, s.height());
        }
        return y + line;
    }
    QList<QWidget *> _items;
};

// Starts from the default order and replaces it only after a successful read. With no settings
// service, or with settings that cannot be read, the column still has a complete order to go by.
QList<TaskCreationProperty> readOrder() {
    QList<TaskCreationProperty> order = TaskCreationSettings().orderedProperties();
    auto &l = locator();
    if (!l.isRegistered<SettingsService>()) return order;
    try {
        order = l.get<SettingsService>()
                        ->get<TaskCreationSettings>(SettingsArgument::taskCreationSettings)
                        .orderedProperties();
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("[TaskPropertiesColumn] task creation settings unreadable: ") +
                         QString::fromUtf8(e.what()));
    }
    return order;
}

// A missing service and a failed read both give the fallback, so each caller passes the value that
// means its usual behaviour: 0 for the one-tap status change, 1 for the completion sound.
qint64 intSetting(SettingsArgument a, qint64 fallback) {
    auto &l = locator();
    if (!l.isRegistered<SettingsService>()) return fallback;
    try {
        return l.get<SettingsService>()->get<qint64>(a);
    } catch (const std::exception &) {
        return fallback;
    }
}

// Returns a copy, and an empty set of sources when none is registered. Callers test each reader
// before they call it. They keep the copy in a local variable, so the function object outlives a
// read that is suspended.
pickers::TaskPropertySources sources() {
    auto &l = locator();
    return l.isRegistered<pickers::TaskPropertySources>() ? *l.get<pickers::TaskPropertySources>()
                                                          : pickers::TaskPropertySources{};
}

} // namespace

// The person is captured by value, because the card may be built long after the caller's object is
// gone.
void attachPersonHoldPreview(QWidget *target, const Persons &person) {
    new HoldPreview(target, [person] { return personPreviewCard(person); });
}

// ---- rules ---------------------------------------------------------------------------------

QList<std::pair<TaskCreationProperty, TaskOffer>> taskOffers(const TaskElement &t, const QString &login,
                                                             const QList<TaskCreationProperty> &order) {
    // An empty login is nobody. Without that test it would equal the empty e-mail of a task that
    // has no performer, and a user who is not signed in would count as the performer.
    const bool creator = !login.isEmpty() && t.customerEmail == login;
    const bool performer = !login.isEmpty() && t.performerEmail == login;
    const bool hasPerformer = !t.performerEmail.isEmpty() && !t.performerUid.isEmpty();
    const bool performerIsCreator = hasPerformer && t.performerEmail == t.customerEmail;
    const bool note = t.status == 3;
    // Asks only for an e-mail, while hasPerformer also wants a uid. A performer known by e-mail
    // alone is thus enough to stop the plain performer offer.
    const bool delegated = !t.performerEmail.isEmpty() && t.performerEmail != t.customerEmail;
    const bool assignedToAnother = !creator && hasPerformer && !performerIsCreator && !performer;
    const bool own = t.type == TaskAssignmentType::my || t.type == TaskAssignmentType::byMe;
    const bool date = hasDate(t);
    QList<std::pair<TaskCreationProperty, TaskOffer>> out;
    for (TaskCreationProperty p : order) {
        std::optional<TaskOffer> offer;
        switch (p) {
        // The user's own task gets the performer offer while nobody else has it. On other tasks, a
        // shared one without a performer offers takeToWork to somebody who is not its creator, a
        // toMe task offers reassign, and a shared task performed by a third person offers nothing.
        // A note offers nothing in either case.
        case P::assignee:
            if (own) {
                if (!note && !delegated) offer = TaskOffer::performer;
            } else if (!note) {
                if (!creator && (!hasPerformer || performerIsCreator) && t.type != TaskAssignmentType::toMe)
                    offer = TaskOffer::takeToWork;
                else if (performer || t.type == TaskAssignmentType::toMe) offer = TaskOffer::reassign;
            }
            break;
        case P::date:
            if (!date) offer = TaskOffer::date;
            break;
        // A series hangs on a date, so repeat is offered only once the task has one. pickRepeat()
        // makes the same demand.
        case P::repeat:
            if (own && date && !repeats(t)) offer = TaskOffer::repeat;
            break;
        case P::reminders:
            if (own && t.notifyDetails.isEmpty()) offer = TaskOffer::reminders;
            break;
        case P::project:
            if (own && t.projectUid.isEmpty()) offer = TaskOffer::project;
            break;
        case P::tags:
            if (own && t.tags.isEmpty()) offer = TaskOffer::tags;
            break;
        // Colour is not limited to the user's own tasks. Others are offered it as well, unless
        // they merely look at a task that somebody else performs.
        case P::color:
            if (t.getMarkerUid(login).isEmpty() && (own || !assignedToAnother)) offer = TaskOffer::color;
            break;
        case P::file: break;
        }
        if (offer) out.push_back({p, *offer});
    }
    return out;
}

QList<TaskCreationProperty> taskFieldRows(const TaskElement &t, const QString &login,
                                          const QList<TaskCreationProperty> &order) {
    // Rows show what is set. The offers go by the task's type, but the rows ask whether the login
    // is the creator. Somebody else gets rows for the date and the colour only; the performer, the
    // project and the tags reach them as chips through makeCreatorBlock().
    const bool creator = !login.isEmpty() && t.customerEmail == login;
    QList<TaskCreationProperty> rows;
    for (TaskCreationProperty p : order) {
        bool shown = false;
        switch (p) {
        case P::assignee: shown = creator && !t.performerEmail.isEmpty() && t.performerEmail != login; break;
        case P::date:
            // The end is compared with one exact moment, midnight UTC on 1 January 9000, and not
            // by its year as in hasDate(). makeField() therefore asks hasDate() again before it
            // prints a term.
            shown = t.termBegin.date().year() != 1900 &&
                    t.termEnd != QDateTime(QDate(9000, 1, 1), QTime(0, 0), Qt::UTC);
            break;
        case P::repeat: shown = creator && hasDate(t) && repeats(t) && t.isRepeated; break;
        case P::reminders: shown = creator && !t.notifyDetails.isEmpty(); break;
        // A project that is no longer stored (no name joined) has no row: its uid is no text to show.
        case P::project: shown = creator && !t.projectUid.isEmpty() && !t.projectName.isEmpty(); break;
        case P::tags: shown = creator && !t.tags.isEmpty(); break;
        case P::color: shown = !t.getMarkerUid(login).isEmpty(); break;
        case P::file: break;
        }
        if (shown) rows << p;
    }
    return rows;
}

QString offerLabel(TaskOffer offer) {
    switch (offer) {
    case TaskOffer::performer: return loc(QStringLiteral("td_offer_performer"));
    case TaskOffer::reassign: return loc(QStringLiteral("td_offer_reassign"));
    case TaskOffer::takeToWork: return loc(QStringLiteral("td_offer_take"));
    case TaskOffer::date: return loc(QStringLiteral("td_offer_date"));
    case TaskOffer::repeat: return loc(QStringLiteral("td_offer_repeat"));
    case TaskOffer::reminders: return loc(QStringLiteral("td_offer_reminders"));
    case TaskOffer::project: return loc(QStringLiteral("td_offer_project"));
    case TaskOffer::tags: return loc(QStringLiteral("td_offer_tags"));
    case TaskOffer::color: return loc(QStringLiteral("td_offer_color"));
    }
    return {};
}

namespace {
QString offerIcon(TaskOffer offer) {
    switch (offer) {
    case TaskOffer::performer:
    case TaskOffer::takeToWork: return QStringLiteral("assets/icons/user.svg");
    case TaskOffer::reassign: return QStringLiteral("assets/icons/task_properties_user_change.svg");
    case TaskOffer::date: return QStringLiteral("assets/icons/calendar.svg");
    case TaskOffer::repeat: return QStringLiteral("assets/icons/repeat.svg");
    case TaskOffer::reminders: return QStringLiteral("assets/icons/bell.svg");
    case TaskOffer::project: return QStringLiteral("assets/icons/project.svg");
    case TaskOffer::tags: return QStringLiteral("assets/icons/tag.svg");
    case TaskOffer::color: return QStringLiteral("assets/icons/colors.svg");
    }
    return {};
}
QString fieldIcon(TaskCreationProperty p) {
    switch (p) {
    case P::assignee: return QStringLiteral("assets/icons/user.svg");
    case P::date: return QStringLiteral("assets/icons/calendar.svg");
    case P::repeat: return QStringLiteral("assets/icons/repeat.svg");
    case P::reminders: return QStringLiteral("assets/icons/bell.svg");
    case P::project: return QStringLiteral("assets/icons/project.svg");
    case P::tags: return QStringLiteral("assets/icons/tag.svg");
    case P::color: return QStringLiteral("assets/icons/colors.svg");
    case P::file: return {};
    }
    return {};
}
QString lower(const QString &key) { return loc(key).toLower(); }
// Leaves the number out for 1, so the text reads like "every day" and not "every 1 day"; 0 is
// treated the same way. For 3 it gives "3 ", with the space that separates it from the next word.
QString countPart(qint64 n) { return n == 1 || n == 0 ? QString() : QString::number(n) + u' '; }
// A number outside the range gives empty text, so that no key without a translation is asked for.
// weekday() does the same.
QString ordinal(qint64 n) { return n >= 1 && n <= 5 ? lower(QStringLiteral("pk_range_%1").arg(n)) : QString(); }
QString weekday(qint64 n) { return n >= 1 && n <= 7 ? lower(QStringLiteral("pk_weekday_%1").arg(n)) : QString(); }
// Unlike ordinal() and weekday(), a number outside 1 to 12 falls back to the first month, so a
// yearly text always names a month.
QString month(qint64 n) { return loc(QStringLiteral("pk_month_%1").arg(n >= 1 && n <= 12 ? n : 1)); }
} // namespace

// seriesType picks the form: 1 daily, 2 weekly, 3 monthly, 4 yearly. Any other value, an empty map
// included, gives the general text. For seriesType 1 with seriesAfterCount 3 the result is the
// daily title, a colon, the word for "every", "3 " and the word for the day.
QString repeatSummary(const RepeatInfo &s) {
    const QString every = loc(QStringLiteral("td_repeat_every"));
    switch (seriesValue(s, "seriesType")) {
    case 1:
        return loc(QStringLiteral("pk_repeat_day")) + QStringLiteral(": ") + every + u' ' +
                countPart(seriesValue(s, "seriesAfterCount", 1)) + lower(QStringLiteral("td_repeat_day"));
    case 2: {
        QStringList days;
        static const char *keys[] = {"seriesWeekMon", "seriesWeekTue", "seriesWeekWed", "seriesWeekThu",
                                     "seriesWeekFri", "seriesWeekSat", "seriesWeekSun"};
        // The keys stand in the order Monday to Sunday, so the index plus 1 is the number in the
        // translation key. With seriesWeekMon and seriesWeekWed set to 1, the list holds the short
        // names 1 and 3. A new order of the keys would put wrong names to the days.
        for (int i = 0; i < 7; ++i)
            if (seriesValue(s, keys[i]) == 1) days << lower(QStringLiteral("pk_wd_short_%1").arg(i + 1));
        return loc(QStringLiteral("pk_repeat_week")) + QStringLiteral(": ") +
                loc(QStringLiteral("td_repeat_every_week")) + u' ' + countPart(seriesValue(s, "seriesWeekCount", 1)) +
                lower(QStringLiteral("td_repeat_week")) + u' ' + loc(QStringLiteral("td_repeat_on")) + u' ' +
                days.join(QStringLiteral(", "));
    }
    case 3: {
        const QString head = loc(QStringLiteral("pk_repeat_month")) + QStringLiteral(": ") + every + u' ' +
                countPart(seriesValue(s, "seriesMonthCount", 1)) + lower(QStringLiteral("td_repeat_month")) + u' ';
        // Type 1 names the day of the month by its number. Otherwise a weekday is named by its
        // place in the month: week type 2 with weekday 1 joins the texts of pk_range_2 and
        // pk_weekday_1.
        if (seriesValue(s, "seriesMonthType") == 1) return head + QString::number(seriesValue(s, "seriesMonthDay"));
        return head + ordinal(seriesValue(s, "seriesMonthWeekType")) + u' ' +
                weekday(seriesValue(s, "seriesMonthDayOfWeek"));
    }
    case 4: {
        const QString head = loc(QStringLiteral("pk_repeat_year")) + QStringLiteral(": ") + every + u' ';
        // The same two forms as for a month, each followed by the month's name. A map without
        // seriesYearMonth counts as month 1.
        if (seriesValue(s, "seriesYearType") == 1)
            return head + QString::number(seriesValue(s, "seriesYearMonthDay")) + u' ' +
                    month(seriesValue(s, "seriesYearMonth", 1));
        return head + ordinal(seriesValue(s, "seriesYearWeekType")) + u' ' +
                weekday(seriesValue(s, "seriesYearDayOfWeek")) + u' ' + month(seriesValue(s, "seriesYearMonth", 1));
    }
    default: return loc(QStringLiteral("td_repeat_task"));
    }
}

QString tagChipText(const QString &name) { return truncateText(name, 20); }

// Weighs the channels by how bright they look to the eye and takes black text from one half
// upwards. Pure green gives 0.587 and gets black, pure red gives 0.299 and gets white. The alpha
// is ignored, so callers deal with clear colours before they ask.
QColor tagTextColor(const QColor &c) {
    const double l = 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF();
    return l >= 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

// changeStatus() sends the negated result along with the new status.
bool statusHidesTask(int status) { return status == 1 || status == 5 || status == 7 || status == 8; }

// Numbers the tags from the top down, a parent before its children. A tree of A with children A1
// and A2, followed by B, gives A 0, A1 1, A2 2 and B 3. Uids are put in upper case, so lookups
// must do the same, and a uid that occurs twice keeps its first place.
QHash<QString, int> tagTreeOrder(const QList<TagElement> &tree) {
    QHash<QString, int> order;
    // A lambda cannot name itself, so it is held in a std::function and calls itself through the
    // captured reference.
    std::function<void(const QList<TagElement> &)> walk = [&](const QList<TagElement> &level) {
        for (const TagElement &t : level) {
            if (!order.contains(t.uid.toUpper())) order.insert(t.uid.toUpper(), int(order.size()));
            walk(t.subElements);
        }
    };
    walk(tree);
    return order;
}

// Sorts its own copy, so the task's list stays as it is. Tags outside the tree get a place beyond
// any real one: they come last and are ordered among themselves by name, ignoring case. With an
// empty order, as before loadTagOrder() has finished, the names alone decide.
QList<TagByTaskElement> sortedTags(QList<TagByTaskElement> tags, const QHash<QString, int> &order) {
    constexpr int unknown = 1 << 30;
    std::stable_sort(tags.begin(), tags.end(), [&](const TagByTaskElement &a, const TagByTaskElement &b) {
        const int oa = order.value(a.tagUid.toUpper(), unknown), ob = order.value(b.tagUid.toUpper(), unknown);
        if (oa != ob) return oa < ob;
        return a.tagName.toLower() < b.tagName.toLower();
    });
    return tags;
}

// ---- the column ------------------------------------------------------------------------------

TaskPropertiesColumn::TaskPropertiesColumn(TaskPropertiesBloc &holder, QWidget *parent)
    : QWidget(parent), _holder(holder), _order(readOrder()) {
    setObjectName(QStringLiteral("TaskPropertiesColumn"));
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#TaskPropertiesColumn { background: %1; }")
                          .arg(colCss(role(AppColorRole::secondarySurfaceBackground, pageColor()))));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("TaskPropertiesScroll"));
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The column has a fixed width, so its content has to fit by wrapping; only the height
    // scrolls.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *body = new QWidget(scroll);
    _list = new QVBoxLayout(body);
    _list->setContentsMargins(20, 20, 20, 20);
    _list->setSpacing(8);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    reactToState<TaskPropertiesState>(_holder, this, [this](const TaskPropertiesState &s) { apply(s); });
    if (locator().isRegistered<AddTaskBloc>()) {
        // Only the reassignment this view asked for: another open window's answer is not ours.
        reactToState<AddTaskState>(*locator().get<AddTaskBloc>(), this, [this](const AddTaskState &s) {
            const auto *done = std::get_if<SuccessAddTaskState>(&s);
            // A reassignment makes a new task whose parentUid is the one that was given away.
            // _reassigning holds that uid from the moment pickPerformer() sends the event. It is
            // cleared before the signal, so the same answer is not announced twice.
            if (!done || !done->reassigned || _reassigning.isEmpty() || done->task.parentUid != _reassigning) return;
            _reassigning.clear();
            Q_EMIT reassigned(done->task);
        });
    }
    // The first drawing does not wait for the tag tree. Tags stand by name until loadTagOrder()
    // brings the order and draws again.
    rebuild();
    auto order = loadTagOrder();
    async::detach(std::move(order), QStringLiteral("Tag order"));
}

// Tells suspended coroutines that the column is gone. Each one that waits takes its own reference
// to the flag at its start, because the member itself can no longer be read after this.
TaskPropertiesColumn::~TaskPropertiesColumn() { *_alive = false; }

// Runs once at the start and again whenever apply() meets a tag that has no place. Without a tag
// reader the order stays empty, which sortedTags() can deal with.
QCoro::Task<> TaskPropertiesColumn::loadTagOrder() {
    auto alive = _alive;
    const pickers::TaskPropertySources src = sources();
    if (!src.tags) co_return;
    auto read = src.tags();
    const QList<TagElement> tree = co_await std::move(read);
    if (!*alive) co_return;
    _tagOrder = tagTreeOrder(tree);
    // Only the chips of the tags depend on this order, so a task without tags is not drawn again.
    if (_holder.task() && !_holder.task()->tags.isEmpty()) rebuild();
}

// Gives an empty string, not an error, when no user storage is registered or no login is stored.
QString TaskPropertiesColumn::login() const {
    auto &l = locator();
    return l.isRegistered<UserStorage>() ? l.get<UserStorage>()->readUserLogin().value_or(QString()) : QString();
}

void TaskPropertiesColumn::apply(const TaskPropertiesState &state) {
    // A tag made elsewhere (another window, a sync) has no place in the tree read before: the
    // tree is read again so the chip takes its place in the tag order instead of the end.
    const QList<TagByTaskElement> *arrived = nullptr;
    // Tags arrive here in two ways: an update that names them, or a sync that brings the whole
    // task. An update without tags leaves the pointer null, and the tree is not read again.
    if (const auto *u = std::get_if<SuccessTaskPropertiesUpdateState>(&state); u && u->tags) arrived = &*u->tags;
    else if (const auto *r = std::get_if<SuccessTaskPropertiesSyncUpdateState>(&state)) arrived = &r->task.tags;
    if (arrived && std::ranges::any_of(*arrived, [this](const TagByTaskElement &t) {
            return !t.tagUid.isEmpty() && !_tagOrder.contains(t.tagUid.toUpper());
        })) {
        // The read goes on in the background. The redraw further down shows the new tag at the end
        // for the moment, and loadTagOrder() draws once more when the tree is there.
        auto order = loadTagOrder();
        async::detach(std::move(order), QStringLiteral("Tag order"));
    }
    if (const auto *u = std::get_if<SuccessTaskPropertiesUpdateState>(&state)) {
        if (u->repeatInfo) {
            // A first series set from outside the field (the offer) brings the hint about lists.
            const qint64 type = seriesValue(*u->repeatInfo, "seriesType");
            // The comparison must come before _seriesType is overwritten in the next line. Going
            // from 0 to 2 brings the hint; a later change from 2 to 3 takes it away, because the
            // old type is no longer 0.
            _repeatHint = type != 0 && _seriesType == 0;
            _seriesType = type;
        }
        // After a quick tap only a state that carries a status ends the wait, so an update of,
        // say, the tags does not free the tile too early. After the popover any update ends it.
        if (_busy && (!_quickWait || u->status)) {
            _busy = false;
            _quickWait = false;
        }
        // An update with another status leaves _sentStatus alone, so the celebration still waits
        // for the status that was sent.
        if (u->status && _sentStatus && *u->status == *_sentStatus) {
            // Stored: the first completion is celebrated now, not when it was sent.
            if (*_sentStatus == 1 || *_sentStatus == 7) celebrateFirstCompletion();
            _sentStatus.reset();
        }
        rebuild();
    } else if (const auto *r = std::get_if<SuccessTaskPropertiesSyncUpdateState>(&state)) {
        // A sync does not end the wait of a quick tap; that one is left to an update with a status
        // or to the failure state.
        if (_busy && !_quickWait) _busy = false;
        // The type is taken over without the comparison made for updates, so a series that comes
        // with a sync raises no hint.
        _seriesType = r->task.repeatInfo ? seriesValue(*r->task.repeatInfo, "seriesType") : 0;
        rebuild();
    } else if (std::holds_alternative<TaskPropertiesStatusUpdateFailedState>(state)) {
        // The change was not stored: the wait ends, the sent status is forgotten so that nothing
        // is celebrated later, and the redraw shows the holder's status on a tile that can be
        // clicked again.
        _busy = false;
        _quickWait = false;
        _sentStatus.reset();
        rebuild();
    }
}

void TaskPropertiesColumn::celebrateFirstCompletion() {
    // The fallback is 0, so past this line the value was really read, and the settings service is
    // known to be registered for the write below.
    if (intSetting(SettingsArgument::showFirstCompletedTaskSnackBar, 0) != 1) return;
    auto &l = locator();
    // The setting is switched to 0 before the events go out, so a further completion does not
    // celebrate again. Nobody waits for the write; it is detached.
    auto off = l.get<SettingsService>()->updateParameter(SettingsArgument::showFirstCompletedTaskSnackBar, qint64(0));
    async::detach(std::move(off), QStringLiteral("showFirstCompletedTaskSnackBar"));
    TasksEventBus::instance().fire(std::make_shared<const FirstTaskCompletionEvent>(FirstCompletionPhase::started));
    TasksEventBus::instance().fire(std::make_shared<const FirstTaskCompletionEvent>(FirstCompletionPhase::confirmed));
}

// Every property picker calls this as soon as it has an answer and knows that the column is alive,
// before any other return. A path that skipped it would leave _picking set and block every later
// property picker. A redraw held back until now replaces the tiles, so the anchor must not be used
// afterwards.
void TaskPropertiesColumn::endPicking() {
    _picking = false;
    _pickerOpen = false;
    if (!_rebuildPending) return;
    _rebuildPending = false;
    rebuild();
}

// Takes everything off the list and builds it anew from the holder's task. While a picker needs
// its tile to stay, only the wish is noted and endPicking() carries it out. Several wishes in that
// time end in one redraw, which shows the newest state.
void TaskPropertiesColumn::rebuild() {
    if (_pickerOpen) {
        _rebuildPending = true;
        return;
    }
    while (QLayoutItem *item = _list->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // A redraw can start from within a tile's own click, so the old tiles are not deleted
            // on the spot but when control is back in the event loop. Hiding them takes them off
            // the screen at once.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands over the layout item, so it is deleted here. The stretch at the end of
        // the list is an item without a widget.
        delete item;
    }
    // The old tiles are about to be deleted, so every pointer to them is dropped before anything
    // can return. With no task held, the column stays empty and these stay null.
    _fields.clear();
    _offers.clear();
    _status = nullptr;
    _creator = nullptr;
    const auto &held = _holder.task();
    if (!held) return;
    const TaskElement task = *held;
    const QString me = login();
    // A value below 0 means that no task was seen yet. Taking over the type now keeps apply() from
    // treating a series that the task already had as a first one.
    if (_seriesType < 0) _seriesType = task.repeatInfo ? seriesValue(*task.repeatInfo, "seriesType") : 0;
    _status = makeStatus(task);
    _list->addWidget(_status);
    // An unknown login also gets the creator's block, since nobody can then be taken for the
    // creator.
    if (task.customerEmail != me || me.isEmpty()) {
        _creator = makeCreatorBlock(task);
        _list->addWidget(_creator);
    }
    const QList<TaskCreationProperty> rows = taskFieldRows(task, me, _order);
    QHash<int, TaskOffer> offers;
    for (const auto &[p, o] : taskOffers(task, me, _order)) offers.insert(int(p), o);
    // Rows and offers are placed in one pass over the same order, so an offer stands where the row
    // of its property will stand once it is set.
    for (TaskCreationProperty p : _order) {
        if (p == P::file) continue;
        if (rows.contains(p)) {
            QWidget *f = makeField(p, task);
            _fields.insert(int(p), f);
            _list->addWidget(f);
        }
        if (offers.contains(int(p))) {
            const TaskOffer o = offers.value(int(p));
            auto *tile = new PropertyTile(
                    [this, p](QWidget *) {
                        // Only the property is captured, not the offer: chooseOffer() works the
                        // offer out again at the time of the click.
                        auto job = chooseOffer(p);
                        async::detach(std::move(job), QStringLiteral("Task property offer"));
                    },
                    this);
            tile->setObjectName(QStringLiteral("TaskOffer_%1").arg(storageValue(p)));
            auto *icon = new SvgIcon(offerIcon(o), QSize(18, 18), tile);
            icon->setTintRole(AppColorRole::iconGrey500);
            icon->setFixedSize(24, 24);
            tile->row->addWidget(icon);
            auto *label = plainLabel(offerLabel(o), 14, selectedText(), tile);
            label->setObjectName(QStringLiteral("OfferLabel"));
            tile->row->addWidget(label, 1);
            _offers.insert(int(p), tile);
            _list->addWidget(tile);
        }
    }
    _list->addStretch(1);
}

// Goes through the layout and not through the child widgets, because tiles replaced by a redraw
// remain children until they are deleted. The stretch has no widget and is passed over.
QStringList TaskPropertiesColumn::offerLabels() const {
    QStringList out;
    for (int i = 0; i < _list->count(); ++i) {
        QWidget *w = _list->itemAt(i)->widget();
        if (!w || !w->objectName().startsWith(QStringLiteral("TaskOffer_"))) continue;
        if (auto *l = w->findChild<QLabel *>(QStringLiteral("OfferLabel"))) out << l->text();
    }
    return out;
}

// Joins the texts of all labels inside the row, so three tag chips give three parts with a bar
// between them. A property without a row gives an empty string.
QString TaskPropertiesColumn::fieldText(TaskCreationProperty p) const {
    QWidget *f = field(p);
    if (!f) return {};
    QStringList parts;
    for (QLabel *l : f->findChildren<QLabel *>())
        if (!l->text().isEmpty()) parts << l->text();
    return parts.join(u'|');
}

QWidget *TaskPropertiesColumn::makeStatus(const TaskElement &task) {
    const QString me = login();
    // Only the creator and the performer may change the status. Anybody else gets a tile without
    // an action, drawn paler. changeStatus() makes the same test again, as the task may have
    // changed since the drawing.
    const bool may = !me.isEmpty() && (task.customerEmail == me || task.performerEmail == me);
    auto *tile = new PropertyTile(may ? std::function<void(QWidget *)>([this](QWidget *) {
                                      auto job = changeStatus();
                                      async::detach(std::move(job), QStringLiteral("Task status"));
                                  })
                                      : std::function<void(QWidget *)>(),
                                  this);
    tile->setObjectName(QStringLiteral("TaskStatusTile"));
    tile->setAccessibleName(loc(QStringLiteral("td_task_status")));
    const StatusBadgeSpec badge = describeStatusBadge(task.status, task.isRepeated, QSize(20, 20));
    auto *icon =
            new SvgIcon(badge.iconPath.isEmpty() ? QStringLiteral("assets/icons/check_status.svg") : badge.iconPath,
                        QSize(20, 20), tile);
    icon->setFixedSize(24, 24);
    if (const auto c = taskStatusColorFilter(kit::palette(), task.status)) icon->setTint(*c);
    else icon->setTintRole(AppColorRole::iconGrey500);
    tile->row->addWidget(icon);
    auto *label = plainLabel(TaskHelper::statusTitle(task.status), 14, selectedText(), tile);
    label->setObjectName(QStringLiteral("TaskStatusTitle"));
    tile->row->addWidget(label, 1);
    if (!may) icon->setOpacity(0.6);
    // The colour is added behind the rule that plainLabel() wrote; of two equal rules in a style
    // sheet the later one wins.
    if (!may)
        label->setStyleSheet(label->styleSheet() +
                             QStringLiteral("color: %1;").arg(colCss(withOpacity(selectedText(), 0.6))));
    // Also off while a sent status is awaited. Otherwise a redraw in the meantime would give the
    // user a tile to click a second time.
    tile->setEnabled(may && !_busy);
    return tile;
}

// Gathers what the creator set as chips without a click action: the people, the creator's dates,
// the project and the marker on one flow, overdue and tags on a second. The second is made only
// when it has something to show, so that it leaves no gap.
QWidget *TaskPropertiesColumn::makeCreatorBlock(const TaskElement &task) {
    const QString me = login();
    auto *block = new QWidget(this);
    block->setObjectName(QStringLiteral("TaskCreatorBlock"));
    auto *col = new QVBoxLayout(block);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto *line = new FlowBox(block);
    const QColor text = selectedText();
    const QColor chipBg = role(AppColorRole::taskPropertyBlockBackground, surfaceColor());
    if (!task.customerEmail.isEmpty() && task.customerEmail != me) {
        auto *c = chip(task.customerName.isEmpty() ? task.customerEmail : task.customerName, chipBg, text, line, {},
                       new CreatorBadge(task.type == TaskAssignmentType::toMe, nullptr));
        c->setObjectName(QStringLiteral("CreatorChip"));
        const Persons creator{task.customerUid, task.customerName, task.customerEmail, {}, {}, {}, true, 0};
        new HoldPreview(c, [creator] { return personPreviewCard(creator); });
        line->add(c);
    }
    // Appears only for a third person. When the creator performs the task the chip above already
    // names them, and the user needs no chip for themselves.
    if (!task.performerEmail.isEmpty() && task.performerEmail != task.customerEmail && task.performerEmail != me) {
        auto *c = chip(task.performerName.isEmpty() ? task.performerEmail : task.performerName, chipBg, text, line,
                       QStringLiteral("assets/icons/check_circle.svg"));
        c->setObjectName(QStringLiteral("PerformerChip"));
        const Persons performer{task.performerUid, task.performerName, task.performerEmail, {}, {}, {}, true, 0};
        new HoldPreview(c, [performer] { return personPreviewCard(performer); });
        line->add(c);
    }
    // These are the creator's own dates, with the same marks for an empty side as in hasDate().
    // The dates in the date row are a separate pair, termBegin and termEnd.
    if (task.customerTermBegin.date().year() != 1900 && task.customerTermEnd.date().year() != 9000) {
        auto *c = chip(DateFormatService::getDate(task.customerTermBegin, task.customerTermEnd), chipBg,
                       task.type == TaskAssignmentType::toMe ? role(AppColorRole::textPrimaryRed500, Qt::red) : text,
                       line, QStringLiteral("assets/icons/calendar.svg"));
        c->setObjectName(QStringLiteral("CreatorDatesChip"));
        line->add(c);
    }
    if (!task.projectName.isEmpty()) {
        auto *c = chip(task.projectName, chipBg, text, line, QStringLiteral("assets/icons/project.svg"));
        c->setObjectName(QStringLiteral("CreatorProjectChip"));
        line->add(c);
    }
    if (!task.markerUid.isEmpty()) {
        const QColor bg = hexColor(task.backgroundColor);
        // An empty text colour must not go through hexColor(), which would make it transparent and
        // the marker's name invisible.
        const QColor fg = task.foregroundColor.isEmpty() ? text : hexColor(task.foregroundColor);
        // The same pill as the colour row: the drop in the marker's text colour, outlined.
        auto *c = chip(task.colorName, bg, fg, line, QStringLiteral("assets/icons/drop.svg"));
        static_cast<ChipBox *>(c)->setOutline(withOpacity(role(AppColorRole::borderInk, textColor()), 0.5));
        c->setObjectName(QStringLiteral("CreatorMarkerChip"));
        line->add(c);
    }
    col->addWidget(line);
    if (task.isOverdue || !task.tags.isEmpty()) {
        auto *tags = new FlowBox(block);
        if (task.isOverdue) {
            auto *c = chip(loc(QStringLiteral("td_overdue")),
                           withOpacity(role(AppColorRole::textPrimaryRed500, Qt::red), 0.1),
                           role(AppColorRole::textPrimaryRed500, Qt::red), tags);
            c->setObjectName(QStringLiteral("OverdueChip"));
            tags->add(c);
        }
        for (const TagByTaskElement &t : sortedTags(task.tags, _tagOrder)) {
            const QColor bg = hexColor(t.tagColor);
            // Black or white is chosen against the fill. A clear fill offers nothing to contrast
            // with, so the normal text colour is used there.
            auto *c = chip(tagChipText(t.tagName), bg, bg.alpha() ? tagTextColor(bg) : text, tags);
            // A tag without a colour is outlined in its text colour.
            if (!bg.alpha()) static_cast<ChipBox *>(c)->setOutline(text);
            c->setObjectName(QStringLiteral("CreatorTagChip"));
            tags->add(c);
        }
        col->addWidget(tags);
    }
    auto *divider = new QFrame(block);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(colCss(role(AppColorRole::surfaceBorder))));
    col->addWidget(divider);
    return block;
}

QWidget *TaskPropertiesColumn::makeField(TaskCreationProperty p, const TaskElement &task) {
    const QString me = login();
    const bool creator = task.customerEmail == me;
    const bool note = task.status == 3;
    // The date and the colour can be changed by anybody who sees their row, the other properties
    // only by the creator. On a note even the creator cannot change the performer.
    const bool clickable = p == P::date || p == P::color || (creator && !(p == P::assignee && note));
    auto *tile = new PropertyTile(clickable ? std::function<void(QWidget *)>([this, p](QWidget *) {
                                      auto job = chooseField(p);
                                      async::detach(std::move(job), QStringLiteral("Task property field"));
                                  })
                                            : std::function<void(QWidget *)>(),
                                  this);
    tile->setObjectName(QStringLiteral("TaskField_%1").arg(storageValue(p)));
    auto *icon = new SvgIcon(fieldIcon(p), QSize(18, 18), tile);
    icon->setTintRole(AppColorRole::iconGrey500);
    icon->setFixedSize(24, 24);
    tile->row->addWidget(icon, 0, Qt::AlignTop);
    const QColor text = selectedText();
    switch (p) {
    case P::assignee: {
        // The performer's picture in place of the icon, then the name; holding the button on the
        // row shows the performer's card.
        tile->row->removeWidget(icon);
        // The icon was made above for every kind of row. This one shows a picture instead, so the
        // icon is taken out of the layout and deleted before the tile is ever shown.
        delete icon;
        // A note's performer cannot be changed here, but its card still shows.
        if (!clickable) tile->setEnabled(true);
        auto *avatar = personAvatar(task.performerUid, 24, 8, tile);
        avatar->setObjectName(QStringLiteral("PerformerAvatar"));
        tile->row->insertWidget(0, avatar, 0, Qt::AlignVCenter);
        auto *name =
                plainLabel(task.performerName.isEmpty() ? task.performerEmail : task.performerName, 14, text, tile);
        name->setWordWrap(false);
        tile->row->addWidget(name, 1);
        const Persons performer{task.performerUid, task.performerName, task.performerEmail, {}, {}, {}, true, 0};
        // This lives together with the tile's click: a short press opens the picker, while a long
        // one shows the card and its release never reaches the tile.
        new HoldPreview(tile, [performer] { return personPreviewCard(performer); });
        break;
    }
    case P::date: {
        // A row can exist for a term that hasDate() does not accept, since the row rule is
        // narrower about the end. It then shows a grey request to set a date, worded differently
        // for the creator and for others.
        const bool real = hasDate(task);
        QString shown = real
                ? DateFormatService::getDate(task.termBegin, task.termEnd)
                : loc(task.customerEmail != me ? QStringLiteral("td_set_own_date") : QStringLiteral("td_set_date"));
        tile->row->addWidget(plainLabel(shown, 14, real ? text : role(AppColorRole::textGrey500, hintColor()), tile),
                             1);
        break;
    }
    case P::repeat: {
        auto *lines = new QWidget(tile);
        auto *lc = new QVBoxLayout(lines);
        lc->setContentsMargins(0, 0, 0, 0);
        lc->setSpacing(4);
        lc->addWidget(plainLabel(repeatSummary(task.repeatInfo.value_or(RepeatInfo{})), 14, text, lines));
        // The flag is set in apply() when a first series arrives, and it stays until an update
        // with another series is compared.
        if (_repeatHint) {
            auto *hint = plainLabel(loc(QStringLiteral("td_repeat_hint")), 12,
                                    role(AppColorRole::textGrey500, hintColor()), lines);
            hint->setObjectName(QStringLiteral("RepeatHint"));
            lc->addWidget(hint);
        }
        tile->row->addWidget(lines, 1);
        break;
    }
    case P::reminders: {
        auto *lines = new QWidget(tile);
        auto *lc = new QVBoxLayout(lines);
        lc->setContentsMargins(0, 0, 0, 0);
        lc->setSpacing(2);
        for (const NotifyElement &n : task.notifyDetails)
            lc->addWidget(plainLabel(DateFormatService::getDate(n.date, n.date), 14, text, lines));
        tile->row->addWidget(lines, 1);
        break;
    }
    case P::project: tile->row->addWidget(plainLabel(task.projectName, 14, text, tile), 1); break;
    case P::tags: {
        auto *flow = new FlowBox(tile);
        for (const TagByTaskElement &t : sortedTags(task.tags, _tagOrder)) {
            const QColor bg = hexColor(t.tagColor);
            auto *c = chip(tagChipText(t.tagName), bg,
                           bg.alpha() ? tagTextColor(bg) : role(AppColorRole::highContrastText, textColor()), flow);
            // A tag without a colour: clear, outlined in the high-contrast divider.
            if (!bg.alpha())
                static_cast<ChipBox *>(c)->setOutline(role(AppColorRole::highContrastDivider, textColor()));
            c->setObjectName(QStringLiteral("TagChip"));
            flow->add(c);
        }
        tile->row->addWidget(flow, 1);
        break;
    }
    case P::color: {
        const bool mine = creator;
        // The creator sees the task's marker, anybody else the colour kept in the user fields.
        // pickColor() makes the same choice, and the two must agree, or the picker would open on
        // another marker than the row shows.
        const QString name = mine ? task.colorName : task.userColorName;
        const QString fg = mine ? task.foregroundColor : task.userForegroundColor;
        const QString bg = mine ? task.backgroundColor : task.userBackgroundColor;
        auto *c = chip(name, hexColor(bg), fg.isEmpty() ? text : hexColor(fg), tile,
                       QStringLiteral("assets/icons/drop.svg"));
        c->setObjectName(QStringLiteral("ColorChip"));
        // The marker's pill is outlined in the ink border at half opacity on any fill, so a
        // colour close to the tile's still reads as a pill.
        static_cast<ChipBox *>(c)->setOutline(withOpacity(role(AppColorRole::borderInk, textColor()), 0.5));
        tile->row->addWidget(c, 0, Qt::AlignLeft);
        tile->row->addStretch(1);
        break;
    }
    case P::file: break;
    }
    return tile;
}

// ---- choosing --------------------------------------------------------------------------------

QCoro::Task<> TaskPropertiesColumn::pickAt(TaskCreationProperty p, QWidget *anchor) {
    // Rows and offers share this way in, so a property has one picker whichever tile was clicked.
    // The anchor only decides where it opens. Files have no picker here.
    switch (p) {
    case P::assignee: {
        auto job = pickPerformer(anchor);
        co_await std::move(job);
        break;
    }
    case P::date: {
        auto job = pickDate(anchor);
        co_await std::move(job);
        break;
    }
    case P::repeat: {
        auto job = pickRepeat(anchor);
        co_await std::move(job);
        break;
    }
    case P::reminders: {
        auto job = pickReminders(anchor);
        co_await std::move(job);
        break;
    }
    case P::project: {
        auto job = pickProject(anchor);
        co_await std::move(job);
        break;
    }
    case P::tags: {
        auto job = pickTags(anchor);
        co_await std::move(job);
        break;
    }
    case P::color: {
        auto job = pickColor(anchor);
        co_await std::move(job);
        break;
    }
    case P::file: break;
    }
}

QCoro::Task<> TaskPropertiesColumn::chooseField(TaskCreationProperty p) {
    auto job = pickAt(p, field(p));
    co_await std::move(job);
}

QCoro::Task<> TaskPropertiesColumn::chooseOffer(TaskCreationProperty p) {
    const auto &t = _holder.task();
    if (!t) co_return;
    std::optional<TaskOffer> offer;
    // The offer is worked out again from the present task. If a sync has set the property since
    // the tile was drawn, nothing is offered any more and the click has no effect.
    for (const auto &[prop, o] : taskOffers(*t, login(), _order))
        if (prop == p) offer = o;
    if (!offer) co_return;
    if (*offer == TaskOffer::takeToWork) {
        auto job = takeToWork();
        co_await std::move(job);
        co_return;
    }
    if (*offer == TaskOffer::performer || *offer == TaskOffer::reassign) {
        // The local variable offer hides the method of the same name, so the tile has to be asked
        // for through this->.
        auto job = pickPerformer(this->offer(p), *offer == TaskOffer::reassign);
        co_await std::move(job);
        co_return;
    }
    // Every other offer opens the same picker as its field.
    if (p == P::assignee) co_return;
    auto job = pickAt(p, this->offer(p));
    co_await std::move(job);
}

QCoro::Task<> TaskPropertiesColumn::takeToWork() {
    const auto &t = _holder.task();
    auto &l = locator();
    if (!t || !l.isRegistered<UserStorage>()) co_return;
    auto user = l.get<UserStorage>();
    const auto data = user->readUserData();
    const QString me = login();
    if (me.isEmpty()) co_return;
    // Nothing is asked here: the user becomes the performer, and the event carries the type toMe.
    // The e-mail is required and was tested above. The uid and the name may stay empty when the
    // storage does not have them.
    Persons self;
    self.uid = user->readUserUid().value_or(QString());
    self.name = data ? data->name : QString();
    self.email = me;
    _holder.add(UpdateTaskPropertiesPerformerEvent{t->uid, self, TaskAssignmentType::toMe});
}

QCoro::Task<> TaskPropertiesColumn::pickPerformer(QWidget *anchor, bool reassign) {
    auto alive = _alive;
    // The field (or offer) asked from is rebuilt when the task changes while the list is read.
    QPointer<QWidget> at(anchor);
    const auto &held = _holder.task();
    const QString me = login();
    // Only one property picker runs at a time. The flag is set before the first wait, because a
    // second click can come while the members are still being read.
    if (!held || me.isEmpty() || _picking) co_return;
    // Reassigning is let through, since a toMe task is exactly where chooseOffer() offers it.
    if (!reassign && (held->type == TaskAssignmentType::toMe || held->type == TaskAssignmentType::shared)) co_return;
    // Copied before the first wait: by the time of the answer the holder may have another version
    // of the task, or none. That is also why _holder.task() is tested again further down.
    const TaskElement task = *held;
    _picking = true;
    pickers::TaskPropertySources src = sources();
    QList<Persons> members;
    if (src.members) {
        auto load = src.members();
        members = co_await std::move(load);
    }
    if (!*alive) co_return;
    // A user who performs the task themselves does not count as a current choice, because the list
    // below leaves them out.
    const QString current = task.performerEmail != me ? task.performerEmail : QString();
    QList<Persons> offered;
    QSet<QString> seen;
    bool listed = false;
    for (const Persons &m : members) listed = listed || (!current.isEmpty() && m.email == current);
    // A performer who is no longer among the members is put first in the list, so the present
    // choice can still be seen. Their e-mail goes into seen, which keeps a second entry out.
    if (!current.isEmpty() && !listed) {
        offered << Persons{task.performerUid, task.performerName, current, {}, {}, {}, true, 0};
        seen << current.toLower();
    }
    for (Persons m : members) {
        // E-mails are compared in lower case, so two entries that differ only in letter case give
        // one line. Entries without an e-mail and the user's own are left out.
        const QString key = m.email.toLower();
        if (key.isEmpty() || seen.contains(key) || key == me.toLower()) continue;
        seen << key;
        m.selected = !current.isEmpty() && m.email == current;
        offered << m;
    }
    // If a redraw took the tile away during the read, the column itself serves as the anchor.
    auto pick = pickers::showDesktopAssignPickerDialog(at ? at.data() : this, me, offered, pickers::Side::left);
    auto answer = co_await std::move(pick);
    if (!*alive) co_return;
    endPicking();
    if (!answer || !_holder.task()) co_return;
    // No answer at all has ended the method above. An answer in which nobody is selected is
    // something else: chosen stays empty, and the event goes out without a person. For a
    // reassignment that is not enough, so nothing is sent then.
    std::optional<Persons> chosen;
    for (const Persons &p : *answer)
        if (p.selected) {
            chosen = p;
            break;
        }
    if (reassign) {
        if (!chosen || !locator().isRegistered<AddTaskBloc>()) co_return;
        // Set before the event is sent, so that even an answer that comes at once is recognised by
        // the handler in the constructor.
        _reassigning = task.uid;
        locator().get<AddTaskBloc>()->add(
                ReassignTaskEvent{chosen->email, chosen->name, chosen->uid, *_holder.task(), {}});
        co_return;
    }
    _holder.add(UpdateTaskPropertiesPerformerEvent{task.uid, chosen, {}});
    // Only a newly chosen person leads to the tutorial. Choosing the same one again or clearing
    // the choice does not even ask the settings service.
    if (chosen && chosen->email != current && locator().isRegistered<SettingsService>()) {
        if (locator().get<SettingsService>()->consumeFirstAssignTutorial(me)) showAssignTaskTutorialDialog(this);
    }
}

QCoro::Task<> TaskPropertiesColumn::pickDate(QWidget *anchor) {
    auto alive = _alive;
    const auto &held = _holder.task();
    if (!held || _picking) co_return;
    const QDateTime begin = held->termBegin, end = held->termEnd;
    _picking = true;
    auto pick = pickers::showDatePickerDialog(anchor ? anchor : this, begin, end, hasDate(*held), true, anchor,
                                              pickers::Side::left);
    auto answer = co_await std::move(pick);
    if (!*alive) co_return;
    endPicking();
    if (!answer || !_holder.task()) co_return;
    // A side that the picker left invalid gets the value of the empty term, so no invalid date
    // reaches the event. If the task already had exactly that empty term, the comparison below
    // finds no change and nothing is sent.
    const QDateTime nb = answer->termBegin.isValid() ? answer->termBegin : pickers::emptyTerm().termBegin;
    const QDateTime ne = answer->termEnd.isValid() ? answer->termEnd : pickers::emptyTerm().termEnd;
    if (nb == begin && ne == end) co_return;
    // The event takes the holder's task as it is now, not as it was when the picker opened, so
    // changes that arrived in between are kept.
    _holder.add(UpdateTaskPropertiesDateEvent{*_holder.task(), nb, ne});
}

QCoro::Task<> TaskPropertiesColumn::pickRepeat(QWidget *anchor) {
    auto alive = _alive;
    const auto &held = _holder.task();
    if (!held || _picking) co_return;
    // No repeat without dates, and none for notes.
    if (!hasDate(*held) || held->status == 3) co_return;
    const QString uid = held->uid;
    const pickers::RepeatMap current = pickers::RepeatMap::fromRepeatInfo(held->repeatInfo, held->isRepeated);
    _picking = true;
    auto pick = pickers::showRepeatPickerDialog(anchor ? anchor : this, current, true, anchor, pickers::Side::left,
                                                held->termBegin.date());
    auto answer = co_await std::move(pick);
    if (!*alive) co_return;
    endPicking();
    // An unchanged series ends here, so _seriesType below is touched only when an event really
    // follows.
    if (!answer || *answer == current) co_return;
    // The field (a series is shown) takes its own answer first, so its change brings no hint.
    if (current.intValue(QStringLiteral("seriesType")).value_or(0) != 0)
        _seriesType = answer->intValue(QStringLiteral("seriesType")).value_or(0);
    _holder.add(UpdateTaskRepeatEvent{uid, answer->toRepeatInfo()});
}

QCoro::Task<> TaskPropertiesColumn::pickReminders(QWidget *anchor) {
    auto alive = _alive;
    const auto &held = _holder.task();
    if (!held || _picking) co_return;
    if (held->type == TaskAssignmentType::toMe || held->type == TaskAssignmentType::shared) co_return;
    const QString uid = held->uid;
    _picking = true;
    auto pick = pickers::showReminderPicker(anchor ? anchor : this, held->notifyDetails, anchor, pickers::Side::left);
    auto answer = co_await std::move(pick);
    if (!*alive) co_return;
    endPicking();
    // Only a missing answer stops here. An empty list is an answer too and goes on as a task
    // without reminders.
    if (!answer) co_return;
    _holder.add(UpdateTaskPropertiesNotifyDetailsEvent{uid, *answer});
}

QCoro::Task<> TaskPropertiesColumn::pickProject(QWidget *anchor) {
    auto alive = _alive;
    // The field (or offer) asked from is rebuilt when the task changes while the list is read.
    QPointer<QWidget> at(anchor);
    const auto &held = _holder.task();
    if (!held || _picking) co_return;
    if (held->type == TaskAssignmentType::toMe || held->type == TaskAssignmentType::shared) co_return;
    const QString uid = held->uid, current = held->projectUid;
    pickers::TaskPropertySources src = sources();
    // Returns before _picking is set; a return after that point would have to go through
    // endPicking().
    if (!src.projects) co_return;
    _picking = true;
    auto load = src.projects();
    auto groups = co_await std::move(load);
    if (!*alive) co_return;
    // The project list stays open while a project is made from it: no redraw may take its field away.
    _pickerOpen = true;
    auto pick = pickers::showDesktopProjectPickerDialog(at ? at.data() : this, groups, current, pickers::Side::left);
    auto answer = co_await std::move(pick);
    if (!*alive) co_return;
    endPicking();
    if (!answer) co_return;
    // The answer has two levels. The outer one is empty when the list was closed without a choice,
    // which has returned above; the inner one is empty when "no project" was chosen. Clearing a
    // task that has no project, or choosing the project it already has, sends nothing.
    const std::optional<ProjectElement> chosen = *answer;
    if (!chosen && current.isEmpty()) co_return;
    if (chosen && chosen->uid == current) co_return;
    _holder.add(UpdateTaskPropertiesProjectEvent{uid, chosen});
}

QCoro::Task<> TaskPropertiesColumn::pickTags(QWidget *anchor) {
    auto alive = _alive;
    // The field (or offer) asked from is rebuilt when the task changes while the list is read.
    QPointer<QWidget> at(anchor);
    const auto &held = _holder.task();
    if (!held || _picking) co_return;
    if (held->type == TaskAssignmentType::toMe) co_return;
    const QString uid = held->uid;
    // The set serves the comparison at the end, the list hands the picker its selection in the
    // task's order. Tags without a uid go into neither, as they could not be matched.
    QSet<QString> before;
    QStringList selected;
    for (const auto &t : held->tags)
        if (!t.tagUid.isEmpty()) {
            before << t.tagUid;
            selected << t.tagUid;
        }
    pickers::TaskPropertySources src = sources();
    if (!src.tags) co_return;
    _picking = true;
    auto load = src.tags();
    auto tree = co_await std::move(load);
    if (!*alive) co_return;
    // The tag picker stays open while a tag is made from it: no redraw may take its field away.
    _pickerOpen = true;
    auto pick = pickers::showDesktopTagPickerDialog(at ? at.data() : this, tree, selected, pickers::Side::left);
    auto answer = co_await std::move(pick);
    if (!*alive) co_return;
    endPicking();
    if (!answer) co_return;
    QList<TagElement> chosen;
    QSet<QString> after;
    for (const TagElement &t : *answer)
        if (t.selected && !t.uid.isEmpty()) {
            chosen << t;
            after << t.uid;
        }
    // Compared as sets of uids, so neither the order nor a repeated entry counts: a and b answered
    // as b and a is no change and sends nothing.
    if (after == before) co_return;
    _holder.add(UpdateTaskPropertiesTagsEvent{uid, chosen});
}

QCoro::Task<> TaskPropertiesColumn::pickColor(QWidget *anchor) {
    auto alive = _alive;
    // The field (or offer) asked from is rebuilt when the task changes while the list is read.
    QPointer<QWidget> at(anchor);
    const auto &held = _holder.task();
    if (!held || _picking) co_return;
    const QString uid = held->uid, me = login();
    const bool creator = held->customerEmail == me;
    std::optional<MarkerElement> current;
    // The current marker is put together from the task's own fields, so the picker can show it
    // even when it is missing from the list. If the list has an entry with the same uid, that
    // entry replaces it below.
    if (!held->getMarkerUid(me).isEmpty()) {
        MarkerElement m;
        m.uid = held->getMarkerUid(me);
        m.name = creator ? held->colorName : held->userColorName;
        m.foregroundColor = creator ? held->foregroundColor : held->userForegroundColor;
        m.backgroundColor = creator ? held->backgroundColor : held->userBackgroundColor;
        current = m;
    }
    pickers::TaskPropertySources src = sources();
    if (!src.markers) co_return;
    _picking = true;
    auto load = src.markers();
    const QList<MarkerElement> markers = co_await std::move(load);
    if (!*alive) co_return;
    for (const auto &m : markers)
        if (current && m.uid == current->uid) current = m;
    auto pick = pickers::showDesktopMarkerPickerDialog(at ? at.data() : this, markers, current, pickers::Side::left);
    auto answer = co_await std::move(pick);
    if (!*alive) co_return;
    endPicking();
    // Nothing is sent when the same marker was picked again or when there was none before and
    // there is none now. A marker replaced by an empty answer does go out, as an event without a
    // marker.
    if ((answer && current && answer->uid == current->uid) || (!answer && !current)) co_return;
    _holder.add(UpdateTaskPropertiesMarkerEvent{{uid}, answer});
}

QCoro::Task<> TaskPropertiesColumn::changeStatus() {
    auto alive = _alive;
    const auto &held = _holder.task();
    const QString me = login();
    // _busy keeps a second change from starting before the first was answered.
    if (!held || _busy || me.isEmpty()) co_return;
    if (held->customerEmail != me && held->performerEmail != me) co_return;
    const TaskElement task = *held;
    const bool quick = intSetting(SettingsArgument::pressStatus, 0) == 1;
    logger().debug(QStringLiteral("[TaskStatusWidget] tap uid=%1 status=%2 type=%3 completeOnTap=%4")
                           .arg(task.uid)
                           .arg(task.status)
                           .arg(taskAssignmentTypeName(task.type).section(u'.', -1),
                                quick ? QStringLiteral("true") : QStringLiteral("false")));
    std::optional<int> next;
    if (quick) {
        // With the one-tap setting the next status comes from a rule and no popover opens. If the
        // rule has none for this type and status, next stays empty and the tap does nothing.
        if (const auto q = quickStatusFor(task.type, task.status)) next = q->status;
    } else {
        const qint64 series = task.repeatInfo ? seriesValue(*task.repeatInfo, "seriesType") : 0;
        // The desktop status popover, as from a row's status icon: 240 wide, left of the control.
        const StatusRelation relation = relationOf(task.type);
        const int seriesType = int(series);
        // A task of a series offers the Note row as a repeating one does (its series map says so).
        const bool repeated = repeatMapIsRepeated(task.repeatInfo);
        const int current = task.status;
        auto pick = kit::showBaseDesktopSelector(
                _status ? _status : this,
                [=](QWidget *parent) {
                    return new kit::DesktopTaskStatusPicker(relation, seriesType, repeated, current, parent);
                },
                kit::DesktopSelectorSide::left, false, 240);
        const QVariant chosen = co_await pick;
        if (!*alive) co_return;
        // A popover that was closed without a choice gives an invalid value, and next stays empty.
        if (chosen.isValid()) next = chosen.toInt();
    }
    if (!next || *next == task.status || !_holder.task()) co_return;
    // The three fields are set before the event is sent, because apply() reads them and may be
    // called before add() returns.
    _busy = true;
    _quickWait = quick;
    _sentStatus = *next;
    // Switches the present tile off directly, since no redraw happens until a state comes back.
    // makeStatus() keeps it off in any redraw before then.
    if (_status) _status->setEnabled(false);
    const QString source =
            quick ? QStringLiteral("task_properties_status_tap") : QStringLiteral("task_properties_status_dialog");
    _holder.add(UpdateTaskPropertiesStatusEvent{task.uid, !statusHidesTask(*next), *next, source});
    // The sound answers the click and plays on sending, while the first-completion message waits
    // in apply() until the status is stored.
    if ((*next == 1 || *next == 7) && intSetting(SettingsArgument::completeSound, 1) == 1) {
        try {
            // The player is made at the first completion and then kept. It stands inside the try
            // block so that a failure to create it is caught as well; C++ then tries again at the
            // next call. The status has already been sent, so a failing sound is only logged.
            static PlayerCompletionSound sound;
            sound.play();
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("Ошибка воспроизведения звука завершения задачи"),
                           QString::fromUtf8(e.what()));
        }
    }
}

} // namespace vel::task_details
