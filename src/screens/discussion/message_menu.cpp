/*
 * Shows the popup opened on a chat bubble and reports the choice through one close callback.
 * show() wraps a MessageMenu in the glass overlay; build() reads the bubble's message and actions,
 * adds the emoji picker and the rows that apply, and most rows close the menu with an action
 * number for the caller to act on. Reactions and playback speed are handled here instead: the
 * first rebuilds the menu in place as a list of authors, the second closes it and then stores the
 * setting. The delete question at the end is a separate coroutine.
 */
#include "screens/discussion/message_menu.h"

#include "screens/discussion/discussion_env.h"
#include "desktop_ui/task_details/emoji_picker.h"
#include "screens/discussion/message_audio.h"
#include "screens/discussion/message_widget.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/glass_menu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vel::discussion {

namespace {

// A row of the menu's column: its top corners round when it is the first row, its bottom ones
// when it is the last, square otherwise.
QPainterPath rowShape(const QRectF &r, bool first, bool last, double radius) {
    QPainterPath path;
    if (!first && !last) {
        path.addRect(r);
        return path;
    }
    path.addRoundedRect(r, radius, radius);
    // The rounded rectangle has all four corners round, so the halves that must be square are
    // covered with plain rectangles. A first row 44 high keeps its round top and gets its lower 22
    // px squared; a row that is both first and last gets no rectangle and stays round all over.
    QPainterPath square;
    if (!first) square.addRect(QRectF(r.left(), r.top(), r.width(), r.height() / 2));
    if (!last) square.addRect(QRectF(r.left(), r.center().y(), r.width(), r.height() / 2));
    // Callers stroke this path as well as fill it, so the pieces are merged into one outline;
    // separate subpaths would show a line across the row.
    return path.united(square).simplified();
}

// One tappable line of the menu. It is built without knowing its neighbours: build() calls
// setEnds() once the whole column exists, and until then the row has square corners.
class MenuRow : public QWidget {
public:
    MenuRow(const QString &title, const QString &icon, bool destructive, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), _title(title), _icon(icon), _destructive(destructive), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("MessageMenuRow"));
        setAccessibleName(title);
        setFixedHeight(44);
        setCursor(Qt::PointingHandCursor);
    }
    QString title() const { return _title; }
    void setEnds(bool first, bool last) {
        _first = first;
        _last = last;
        update();
    }
    bool isFirstRow() const { return _first; }
    bool isLastRow() const { return _last; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The border pen is 0.5 wide and centred on the outline, so the shape is pulled in by 0.25
        // on each side to keep the whole stroke inside the widget.
        const QPainterPath shape = rowShape(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), _first, _last, 24);
        p.fillPath(shape, kit::role(AppColorRole::inputSurfaceBackground, Qt::white));
        p.setPen(QPen(kit::role(AppColorRole::floatingControlBorder, QColor(0xDDDDDD)), 0.5));
        p.drawPath(shape);
        const QColor tint = _destructive ? kit::role(AppColorRole::iconPrimaryRed500, QColor(0xE53935))
                                         : kit::role(AppColorRole::foregroundIcon, kit::iconColor());
        kit::paintIcon(p, QRectF(16, 10, 24, 24), _icon, QSize(22, 22), tint);
        p.setFont(kit::kitFont(16));
        p.setPen(_destructive ? kit::role(AppColorRole::textPrimaryRed500, QColor(0xE53935))
                              : kit::role(AppColorRole::highContrastText, kit::textColor()));
        p.drawText(rect().adjusted(52, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, _title);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->pos()) && _onTap) _onTap();
    }

private:
    QString _title, _icon;
    bool _destructive;
    bool _first = false;
    bool _last = false;
    std::function<void()> _onTap;
};

// One reaction of the list: the author's picture and name (the e-mail until the organisation
// answers), and the emoji at the right.
class ReactionTile : public QWidget {
public:
    ReactionTile(const EmojiElement &reaction, bool first, bool last, QWidget *parent)
        : QWidget(parent), _first(first), _last(last) {
        setObjectName(QStringLiteral("MessageReactionTile"));
        setFixedHeight(48);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 16, 0);
        row->setSpacing(10);
        row->addWidget(userAvatar(reaction.author, reaction.author, 12, this), 0, Qt::AlignVCenter);
        _name = new QLabel(this);
        _name->setObjectName(QStringLiteral("MessageReactionAuthor"));
        _name->setFont(kit::kitFont(16));
        _name->setTextFormat(Qt::PlainText);
        _name->setMinimumWidth(0);
        // The label takes whatever width the row leaves it, so a long name can't push the emoji
        // out, and elide() can change the text without changing the width it measures.
        _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QPalette pal = _name->palette();
        pal.setColor(QPalette::WindowText, kit::role(AppColorRole::highContrastText, kit::textColor()));
        _name->setPalette(pal);
        row->addWidget(_name, 1);
        auto *emo = new QLabel(reaction.emo, this);
        emo->setObjectName(QStringLiteral("MessageReactionEmoji"));
        emo->setFont(kit::emojiFont(20));
        row->addWidget(emo, 0, Qt::AlignVCenter);
        setName(reaction.author);
        // The lookup may finish after the tile is gone, so it holds a QPointer and tests it on
        // return. Its inputs are parameters, which are copied into the coroutine's frame; captures
        // would stay in the lambda object, which ends with the constructor.
        auto look = [](QPointer<ReactionTile> self, QString email) -> QCoro::Task<> {
            auto job = memberName(email);
            const QString name = co_await std::move(job);
            if (self) self->setName(name);
        };
        auto job = look(QPointer<ReactionTile>(this), reaction.author);
        Q_UNUSED(job);
    }
    QString name() const { return _full; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = rowShape(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), _first, _last, 16);
        p.fillPath(shape, kit::role(AppColorRole::inputSurfaceBackground, Qt::white));
        p.setPen(QPen(kit::role(AppColorRole::floatingControlBorder, QColor(0xDDDDDD)), 0.5));
        p.drawPath(shape);
    }
    void resizeEvent(QResizeEvent *e) override {
        QWidget::resizeEvent(e);
        elide();
    }

private:
    void setName(const QString &name) {
        // The full name is kept apart from the shortened one on the label, so a wider layout can
        // show more of it again.
        _full = name;
        _name->setAccessibleName(name);
        elide();
    }
    void elide() {
        const int room = std::max(20, _name->width());
        _name->setText(QFontMetrics(_name->font()).elidedText(_full, Qt::ElideRight, room));
    }
    bool _first, _last;
    QLabel *_name = nullptr;
    QString _full;
};

// Uses the user's locale: 1.0 gives 1× and 1.5 gives 1.5× or 1,5×, depending on the decimal sign.
QString speedLabel(double v) { return QLocale().toString(v, 'g', 3) + QStringLiteral("\u00D7"); }

} // namespace

VoiceSpeedControl::VoiceSpeedControl(double current, bool last, std::function<void(double)> onSelected, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("voice-playback-speed"));
    _last = last;
    setFixedHeight(44);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 4, 12, 4);
    auto *icon = new kit::SvgIcon(QStringLiteral("assets/icons/time.svg"), QSize(22, 22), this);
    icon->setTintRole(AppColorRole::foregroundIcon);
    row->addWidget(icon);
    auto *label = new QLabel(this);
    label->setFont(kit::kitFont(16));
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setText(QFontMetrics(label->font()).elidedText(kit::loc(QStringLiteral("chat_speed")), Qt::ElideRight, 100));
    row->addWidget(label, 1);
    auto *box = new QWidget(this);
    box->setFixedWidth(160);
    auto *seg = new QHBoxLayout(box);
    seg->setContentsMargins(0, 0, 0, 0);
    seg->setSpacing(2);
    for (double v : {1.0, 1.5, 2.0}) {
        auto *b = new QPushButton(speedLabel(v), box);
        b->setObjectName(QStringLiteral("voice-playback-speed-") + QString::number(v, 'f', 1));
        b->setCheckable(true);
        // Exact comparison works because 1.0, 1.5 and 2.0 have exact binary forms. A current speed
        // outside these three, such as 1.25, leaves the buttons unmarked.
        b->setChecked(v == current);
        b->setCursor(Qt::PointingHandCursor);
        const QColor accent = kit::primaryColor();
        b->setStyleSheet(v == current ? QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                                       "border-radius: 8px; padding: 4px; }")
                                                .arg(accent.name())
                                      : QStringLiteral("QPushButton { background: transparent; border: 1px solid %1; "
                                                       "border-radius: 8px; padding: 4px; }")
                                                .arg(kit::hintColor().name()));
        connect(b, &QPushButton::clicked, this, [onSelected, v] {
            if (onSelected) onSelected(v);
        });
        seg->addWidget(b);
    }
    row->addWidget(box);
}

void VoiceSpeedControl::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // This row is not the first one, because build() puts a Download row above it for a voice
    // message. Whether it is last is fixed at construction, as setEnds() exists on MenuRow and not
    // here.
    const QPainterPath shape = rowShape(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), false, _last, 24);
    p.fillPath(shape, kit::role(AppColorRole::inputSurfaceBackground, Qt::white));
    p.setPen(QPen(kit::role(AppColorRole::floatingControlBorder, QColor(0xDDDDDD)), 0.5));
    p.drawPath(shape);
}

MessageMenu::MessageMenu(MessageWidget *bubble, std::function<void(QVariant)> close, QWidget *parent)
    : QWidget(parent), _bubble(bubble), _close(std::move(close)) {
    setObjectName(QStringLiteral("MessageMenu"));
    build();
}

QStringList MessageMenu::rowTitles() const {
    QStringList out;
    for (auto *r : findChildren<QWidget *>(QStringLiteral("MessageMenuRow")))
        if (!r->isHidden()) out << r->accessibleName();
    if (auto *s = findChild<QWidget *>(QStringLiteral("voice-playback-speed")); s && !s->isHidden()) {
        // The speed row is not a MenuRow, so its entry is put in by hand where build() places it:
        // just before Delete, or at the end without a Delete row. The user's own voice message
        // without reactions gives Reply, Download, speed, Delete.
        const int at = out.indexOf(kit::loc(QStringLiteral("chat_delete")));
        out.insert(at < 0 ? out.size() : at, QStringLiteral("speed"));
    }
    return out;
}

void MessageMenu::build() {
    // build() also runs on a menu already filled. The old layout must go first, because a widget
    // takes one layout at a time and the new one below would not be installed.
    delete layout();
    for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) delete w;
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(14, 6, 14, 6);
    col->setSpacing(6);
    const MessageElement &m = _bubble->message();
    const BubbleActions &a = _bubble->actions();
    // The reactions view replaces everything else, so this branch returns before the picker and
    // the rows are made.
    if (_showReactions) {
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("MessageReactionsList"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setMaximumHeight(320);
        auto *list = new QWidget(scroll);
        auto *lc = new QVBoxLayout(list);
        lc->setContentsMargins(0, 0, 0, 0);
        lc->setSpacing(0);
        const auto &all = m.emojiData.emoticons;
        for (size_t i = 0; i < all.size(); ++i)
            lc->addWidget(new ReactionTile(all[i], i == 0, i + 1 == all.size(), list));
        lc->addStretch(1);
        scroll->setWidget(list);
        scroll->viewport()->setAutoFillBackground(false);
        list->setAutoFillBackground(false);
        col->addWidget(scroll);
        return;
    }
    if (!a.readOnly) {
        auto *picker = new task_details::EmojiPicker(
                [this](const QString &e) {
                    const MessageElement msg = _bubble->message();
                    if (_bubble->actions().setEmoji) _bubble->actions().setEmoji(msg, e);
                    _close(QVariant());
                },
                [this](bool unfolded) {
                    // The unfolded set takes the rows' place.
                    _pickerExpanded = unfolded;
                    // The rows are looked up by name when the picker unfolds, as they don't exist
                    // yet when this callback is made.
                    if (auto *rows = findChild<QWidget *>(QStringLiteral("MessageMenuRows")))
                        rows->setVisible(!unfolded);
                },
                this);
        col->addWidget(picker, 0, Qt::AlignHCenter);
    }
    const MessageType kind = _bubble->type();
    auto *rows = new QWidget(this);
    rows->setObjectName(QStringLiteral("MessageMenuRows"));
    auto *rc = new QVBoxLayout(rows);
    rc->setContentsMargins(0, 0, 0, 0);
    rc->setSpacing(0);
    const auto add = [&](const QString &key, const QString &icon, int action, bool red = false) {
        rc->addWidget(new MenuRow(
                kit::loc(key), icon, red, [this, action] { _close(action); }, rows));
    };
    if (!m.emojiData.emoticons.empty()) {
        const QString title = QStringLiteral("Реакции ") + QString::number(m.emojiData.emoticons.size());
        rc->addWidget(new MenuRow(
                title, QStringLiteral("assets/icons/heart.svg"), false,
                [this] {
                    // This runs inside the mouse release of a row that build() deletes. Queuing
                    // the rebuild lets that handler return before its widget is destroyed.
                    _showReactions = true;
                    QMetaObject::invokeMethod(
                            this, [this] { build(); }, Qt::QueuedConnection);
                },
                rows));
    }
    if (!a.readOnly) add(QStringLiteral("chat_reply"), QStringLiteral("assets/icons/reply.svg"), menuReply);
    // The conditions combine: somebody else's plain text in a read-only thread gets Copy alone,
    // with the reactions row above it if there are any.
    if (!m.isFile) add(QStringLiteral("chat_copy"), QStringLiteral("assets/icons/copy.svg"), menuCopy);
    if (_bubble->isSender() && kind == MessageType::text && !a.readOnly)
        add(QStringLiteral("chat_edit"), QStringLiteral("assets/icons/pencil.svg"), menuEdit);
    if (kind != MessageType::text)
        add(QStringLiteral("chat_download"), QStringLiteral("assets/icons/download.svg"), menuDownload);
    if (_bubble->canSetAsCover() && !a.readOnly)
        add(QStringLiteral("chat_set_cover"), QStringLiteral("assets/icons/cover.svg"), menuCover);
    // Worked out before the voice row is made, because that row must be told whether Delete will
    // follow it.
    const bool deletable = m.isMyMessage(env().login) && !a.readOnly;
    if (kind == MessageType::voice)
        rc->addWidget(new VoiceSpeedControl(
                playbackSpeed(), !deletable,
                [this](double v) {
                    // The menu closes first and the saving goes on without it, so the coroutine
                    // takes the speed by value and uses nothing of the menu. speedChanged() comes
                    // after the wait, when the new setting has been stored.
                    _close(QVariant());
                    auto save = [](double speed) -> QCoro::Task<> {
                        auto job = setPlaybackSpeed(speed);
                        co_await std::move(job);
                        MessageAudio::speedChanged();
                    };
                    auto job = save(v);
                    Q_UNUSED(job);
                },
                rows));
    if (deletable) add(QStringLiteral("chat_delete"), QStringLiteral("assets/icons/trash.svg"), menuDelete, true);
    // The rows share one column with round ends: the first row's top and the last row's bottom.
    const auto shown = rows->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // Direct children come in creation order, which is the order on screen. The speed row counts
    // in the index though the cast skips it: with Reply, Download, speed and Delete, Reply is
    // first at 0 and Delete is last at 3.
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (auto *r = dynamic_cast<MenuRow *>(shown[i])) r->setEnds(i == 0, i + 1 == shown.size());
    col->addWidget(rows);
    col->addStretch(1);
}

Completer<QVariant> MessageMenu::show(MessageWidget *bubble, QPoint windowPos) {
    // The content is built by a callback that may run after the bubble has gone; it then returns
    // an empty widget.
    QPointer<MessageWidget> guard(bubble);
    return kit::showGlassContent(
            QRectF(windowPos, QSizeF(1, 1)),
            [guard](QWidget *parent, std::function<void(QVariant)> close) -> QWidget * {
                if (!guard) return new QWidget(parent);
                return new MessageMenu(guard, std::move(close), parent);
            },
            bubble, 392, 324, kit::GlassMenuRevealStyle::corner, 12, true);
}

QCoro::Task<bool> confirmDeleteMessage(QWidget *context) {
    kit::DeleteDialogOptions options;
    options.leftButtonTitle = kit::loc(QStringLiteral("chat_cancel"));
    options.rightButtonTitle = kit::loc(QStringLiteral("chat_delete"));
    QPointer<QWidget> window = context->window();
    // Closes the dialog with true as its answer. The button is found by name in the window, and
    // one that isn't visible is passed over; the QPointer covers a window that closed meanwhile.
    options.onRightTap = [window] {
        if (!window) return;
        const auto buttons = window->findChildren<QWidget *>(QStringLiteral("DeleteDialogRight"));
        for (QWidget *b : buttons)
            if (b->isVisible()) kit::closeRoute(b, true);
    };
    auto dialog = kit::showDeleteDialog(context, kit::loc(QStringLiteral("chat_delete_question")),
                                        kit::loc(QStringLiteral("chat_delete_title")), options);
    const QVariant answer = co_await dialog;
    // A dialog dismissed without an answer yields an invalid value, which counts as no.
    co_return answer.isValid() && answer.toBool();
}

} // namespace vel::discussion
