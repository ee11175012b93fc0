/*
 * Lays out a discussion as a virtual list: a height is kept for each message, while row widgets
 * are built for those near the viewport. A new history state enters through apply, which drops
 * stale rows and heights and calls relayout; relayout turns heights into offsets and a scroll
 * range, and placeRows builds, measures and positions the rows in the band. When a measured height
 * differs from the assumed one, relayoutKeeping recomputes the offsets and calls placeRows again.
 * Scrolling goes straight to placeRows, and a deferred page check then loads older messages near
 * the top. Asynchronous steps share the _alive flag, which they test before touching members
 * again.
 */
#include "screens/discussion/chat_timeline.h"

#include "core/utils/clock/clock.h"
#include "screens/discussion/discussion_env.h"
#include "screens/discussion/discussion_format.h"
#include "screens/discussion/message_widget.h"
#include "screens/widgets/kit/kit_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vel::discussion {

namespace {

// Walks back past service notes and other non-ordinary entries, so a note between two messages of
// one author neither repeats the author nor starts a new day. Returns -1 when no ordinary message
// precedes the index.
int previousOrdinary(const QList<MessageElement> &messages, int index) {
    for (int i = index - 1; i >= 0; --i)
        if (messages[i].type == 0) return i;
    return -1;
}

// The colours are written into the style sheet when the label is created, so an existing pill
// keeps them until its row is built again.
QLabel *pill(const QString &text, QWidget *parent, const char *name) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(kit::kitFont(12));
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 4px; "
                                    "padding: 2px 8px; }")
                             .arg(kit::hintColor().name(), kit::role(AppColorRole::surfaceBackground, Qt::white).name(),
                                  kit::role(AppColorRole::floatingControlBorder, QColor(0xDDDDDD)).name()));
    return l;
}

} // namespace

// ---- rows ----

bool ChatMessageRow::startsDayAt(const QList<MessageElement> &messages, int index) {
    const int prev = previousOrdinary(messages, index);
    return prev < 0 || messages[prev].createTime.date() != messages[index].createTime.date();
}

// The author appears at the first message of a run and again after a day break, even when the same
// person goes on writing. The user's own messages never show it.
bool ChatMessageRow::showsAuthorAt(const QList<MessageElement> &messages, int index, const QString &login) {
    const MessageElement &m = messages[index];
    if (m.isMyMessage(login)) return false;
    const int prev = previousOrdinary(messages, index);
    return startsDayAt(messages, index) || prev < 0 || messages[prev].emailCreator != m.emailCreator;
}

// The weekday comes first in every case, so yesterday's date reads as weekday, comma, then the
// localized word for yesterday. The year is added only when it differs from today's.
QString ChatMessageRow::dateLabel(const QDate &date, const QDate &today) {
    const QLocale locale(kit::language());
    const QString weekday = locale.dayName(date.dayOfWeek(), QLocale::LongFormat);
    QString day;
    if (date == today) day = kit::loc(QStringLiteral("chat_today"));
    else if (date == today.addDays(-1)) day = kit::loc(QStringLiteral("chat_yesterday"));
    else if (date == today.addDays(1)) day = kit::loc(QStringLiteral("chat_tomorrow"));
    else
        day = locale.toString(date,
                              date.year() == today.year() ? QStringLiteral("d MMMM") : QStringLiteral("d MMMM yyyy"));
    QString w = weekday;
    // Some locales spell weekday names in lower case, and here the name opens the label. The empty
    // check keeps w[0] within the string.
    if (!w.isEmpty()) w[0] = w[0].toUpper();
    return w + QStringLiteral(", ") + day;
}

ChatMessageRow::ChatMessageRow(const QList<MessageElement> &messages, int index, bool own, const BubbleBuilder &bubble,
                               QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ChatMessageRow"));
    const MessageElement &m = messages[index];
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    if (m.type == 1) {
        col->setContentsMargins(24, 6, 24, 6);
        col->addWidget(pill(m.msg.value_or(QString()), this, "ChatServiceNote"), 0, Qt::AlignHCenter);
        return;
    }
    // An entry that is neither ordinary nor a service note becomes an empty row with a null
    // bubble(). estimate returns 0 for the same case, so the two must change together.
    if (m.type != 0) return;
    _startsDay = startsDayAt(messages, index);
    _showsAuthor = !own && showsAuthorAt(messages, index, env().login);
    if (_startsDay) {
        col->addSpacing(8);
        col->addWidget(pill(dateLabel(m.createTime.date(), Clock::instance().now().date()), this, "ChatDateSeparator"),
                       0, Qt::AlignHCenter);
        col->addSpacing(8);
    }
    if (_showsAuthor) {
        auto *author = new QLabel(!m.creatorName.isEmpty() ? m.creatorName : m.emailCreator, this);
        author->setObjectName(QStringLiteral("ChatAuthor"));
        author->setFont(kit::kitFont(14, 500));
        author->setContentsMargins(10, 6, 0, 0);
        col->addWidget(author);
    }
    // The builder runs only for ordinary messages and receives the row as parent, which ties the
    // bubble's lifetime to the row.
    _bubble = bubble(this);
    col->addWidget(_bubble);
}

// Mirrors the constructor's branches with fixed heights, so a long thread can be laid out without
// creating widgets. An inexact result is tolerable because placeRows replaces it with the real
// height once the row is built, but a closer one means fewer corrections while scrolling.
int ChatMessageRow::estimate(const QList<MessageElement> &messages, int index, int width, const QString &login) {
    const MessageElement &m = messages[index];
    if (m.type == 1) return 40;
    if (m.type != 0) return 0;
    int h = 8; // the space above a bubble
    if (startsDayAt(messages, index)) h += 40;
    if (showsAuthorAt(messages, index, login)) h += 24;
    if (m.deleted == true) return h + 34;
    if (m.quoteUid && !m.quoteUid->isEmpty()) h += 56;
    const bool reactions = !m.emojiData.emoticons.empty();
    switch (messageType(m)) {
    // The text is measured at the width left inside the bubble. For a row width of 400 that is
    // int(0.85 * 384) - 42 = 326 - 42 = 284; the floor of 40 keeps the width positive in a very
    // narrow window.
    case MessageType::text:
        h += 16 + MessageText::measure(m.msg.value_or(QString()), std::max(40, int(0.85 * (width - 16)) - 42)) + 4 +
                (reactions ? 30 : 18);
        break;
    case MessageType::image:
    case MessageType::video: h += m.downloaded == true ? 208 + (reactions ? 34 : 0) : 80; break;
    case MessageType::voice: h += m.downloaded == true ? 72 + (reactions ? 34 : 0) : 80; break;
    case MessageType::file: h += 66 + (reactions ? 12 : 0); break;
    }
    return h;
}

// ---- the timeline ----

ChatTimeline::ChatTimeline(ChatHistoryCubit &history, RowBuilder build, QWidget *parent)
    : QAbstractScrollArea(parent), _history(history), _build(std::move(build)) {
    setObjectName(QStringLiteral("ChatTimeline"));
    setAccessibleName(kit::loc(QStringLiteral("chat_discussion")));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(24);
    viewport()->setAutoFillBackground(false);
    _footer = new QToolButton(viewport());
    _footer->setObjectName(QStringLiteral("ChatTimelineFooter"));
    _footer->setAutoRaise(true);
    _footer->hide();
    connect(_footer, &QToolButton::clicked, this, [this] {
        const ChatHistoryState &s = _history.state();
        // After a failure with no further page to ask for, the whole history is refreshed;
        // otherwise the button requests the next page, which also serves as the retry for a failed
        // page.
        if (s.failed && !s.hasMore) {
            auto job = _history.refresh();
            Q_UNUSED(job);
        } else {
            auto job = _history.loadNext();
            Q_UNUSED(job);
        }
    });
    std::weak_ptr<bool> alive = _alive;
    _sub = _history.listen([this, alive](const ChatHistoryState &s) {
        if (alive.lock() && *alive.lock()) apply(s);
    });
    apply(_history.state());
    // Deferred to the event loop, so the first jump to the newest message starts after the
    // constructor has returned.
    QTimer::singleShot(0, this, [this] {
        auto job = scrollToLatest();
        Q_UNUSED(job);
    });
}

// The flag is cleared before anything else goes, so a coroutine resumed later or a late state
// delivery sees it and leaves the members alone.
ChatTimeline::~ChatTimeline() {
    *_alive = false;
    _sub.cancel();
}

int ChatTimeline::rowWidth() const { return std::max(100, viewport()->width() - 16); }

int ChatTimeline::indexOf(const QString &uid) const {
    for (int i = 0; i < _messages.size(); ++i)
        if (_messages[i].uid == uid) return i;
    return -1;
}

// The 10 px tolerance counts a nearly finished scroll as being at the end: with a maximum of 700,
// a value of 690 qualifies and 689 does not.
bool ChatTimeline::atLatest() const {
    const QScrollBar *bar = verticalScrollBar();
    return bar->maximum() - bar->value() <= 10;
}

void ChatTimeline::apply(const ChatHistoryState &s) {
    // A state a turn late is older than one taken at once (reveal): it would undo it.
    if (s.serial != 0 && s.serial <= _appliedSerial) return;
    _appliedSerial = s.serial;
    // Holds pointers into _messages, so the comparison must be finished before _messages is
    // replaced below.
    QHash<QString, const MessageElement *> before;
    for (const MessageElement &m : _messages) before.insert(m.uid, &m);
    QStringList changed;
    for (const MessageElement &m : s.messages)
        if (const auto *old = before.value(m.uid); old && !(*old == m)) changed << m.uid;
    // A bubble built before its quote arrived (or whose quote changed) is built again.
    for (const MessageElement &m : s.messages) {
        if (!m.quoteUid || m.quoteUid->isEmpty() || changed.contains(m.uid)) continue;
        const auto now = s.quotes.constFind(*m.quoteUid);
        if (now == s.quotes.constEnd()) continue;
        const auto was = _quotes.constFind(*m.quoteUid);
        if (was == _quotes.constEnd() || !(*was == *now)) changed << m.uid;
    }
    // Rows of messages missing from the new list need no handling here: placeRows discards each
    // built row whose uid is not in its band.
    _messages = s.messages;
    _quotes = s.quotes;
    // A changed message is measured and built again; a neighbour's separators may change too.
    for (const QString &uid : changed) {
        _measured.remove(uid);
        _estimated.remove(uid);
        if (QWidget *row = _rows.take(uid)) row->deleteLater();
    }
    const bool failedOrMore = s.failed || s.hasMore;
    // The button is offered only when pressing it can help: while a page is loading, or when
    // nothing failed and nothing is left, it stays hidden.
    if (s.loading || !failedOrMore) {
        _footer->hide();
    } else {
        _footer->setText(s.failed ? QStringLiteral("\u21BB") : QStringLiteral("\u2304"));
        _footer->setToolTip(
                kit::loc(s.failed ? QStringLiteral("chat_retry_loading") : QStringLiteral("chat_load_more")));
        _footer->show();
    }
    relayout(true);
    schedulePageCheck();
}

// With keepBottom the distance to the end of the content is preserved, so older messages added on
// top do not move what is being read. For example, with a total of 1000, a value of 100 and a
// viewport of 300, the distance is 600; 400 px of older rows raise the maximum to 1100 and the
// value to 500. Without keepBottom the bar's current value is kept, limited by the new range.
void ChatTimeline::relayout(bool keepBottom) {
    QScrollBar *bar = verticalScrollBar();
    const int fromBottom = _total - bar->value() - viewport()->height();
    const int width = rowWidth();
    // Wrapped text changes height with the width, so both caches hold for one width only.
    if (width != _measuredWidth) {
        _measured.clear();
        _estimated.clear();
        _measuredWidth = width;
    }
    // isHidden is consulted because a footer that was told to show still counts as not visible
    // while the timeline itself has not been shown.
    _footerHeight = _footer->isVisibleTo(this) || !_footer->isHidden() ? 40 : 0;
    _offsets.resize(_messages.size());
    int y = _footerHeight;
    const QString login = env().login;
    for (int i = 0; i < _messages.size(); ++i) {
        _offsets[i] = y;
        const QString &uid = _messages[i].uid;
        auto it = _measured.constFind(uid);
        int h;
        if (it != _measured.constEnd()) {
            h = *it;
        } else {
            auto e = _estimated.constFind(uid);
            if (e == _estimated.constEnd())
                e = _estimated.insert(uid, ChatMessageRow::estimate(_messages, i, width, login));
            h = *e;
        }
        y += h;
    }
    _total = y + 20; // the spacer under the newest message
    const int maxValue = std::max(0, _total - viewport()->height());
    const int value = keepBottom ? std::clamp(maxValue - std::max(0, fromBottom), 0, maxValue) : bar->value();
    // Changing the range or the value makes the scroll area call scrollContentsBy; the flag stops
    // that from placing rows midway, and placeRows runs once afterwards.
    _placing = true;
    bar->setRange(0, maxValue);
    bar->setPageStep(viewport()->height());
    bar->setValue(value);
    _placing = false;
    placeRows();
}

// Expects _offsets and _total to match _messages, as relayout and relayoutKeeping leave them. Rows
// are positioned and signals emitted only in a pass that needs no height correction.
void ChatTimeline::placeRows() {
    const int top = verticalScrollBar()->value() - 200;
    const int bottom = verticalScrollBar()->value() + viewport()->height() + 200;
    const int width = rowWidth();
    // The first row that reaches into the band.
    const auto first = std::upper_bound(_offsets.begin(), _offsets.end(), top);
    // upper_bound finds the first row starting below the band's top, so the one before it may
    // still reach in. With offsets 0, 100, 250, 400 and a top of 200 it finds index 2, and the
    // loop starts at 1, which covers 100 to 250.
    int from = std::max<int>(0, int(first - _offsets.begin()) - 1);
    QSet<QString> keep;
    bool heightsChanged = false;
    int shiftAbove = 0;
    for (int i = from; i < _messages.size() && _offsets[i] < bottom; ++i) {
        const QString &uid = _messages[i].uid;
        keep.insert(uid);
        QPointer<QWidget> row = _rows.value(uid);
        if (!row) {
            row = _build(_messages, i, width, viewport());
            row->installEventFilter(this);
            _rows.insert(uid, row);
            row->show();
            // heightForWidth is negative for a row whose height does not depend on its width; the
            // size hint is used then.
            const int hfw = row->heightForWidth(width);
            const int real = hfw >= 0 ? hfw : row->sizeHint().height();
            // The height the current layout gave this row, read from the next offset; the last row
            // ends 20 px before _total because of the spacer.
            const int was = (i + 1 < _offsets.size() ? _offsets[i + 1] : _total - 20) - _offsets[i];
            _measured.insert(uid, real);
            if (real != was) {
                heightsChanged = true;
                if (_offsets[i] < verticalScrollBar()->value()) shiftAbove += real - was;
            }
        }
    }
    for (auto it = _rows.begin(); it != _rows.end();) {
        if (!it.value() || !keep.contains(it.key())) {
            if (it.value()) it.value()->deleteLater();
            it = _rows.erase(it);
        } else {
            ++it;
        }
    }
    if (heightsChanged) {
        // Corrected heights: rows above the view push it down so what is seen stays put.
        QScrollBar *bar = verticalScrollBar();
        // Must be read before the range changes, since the new maximum would make a view at the
        // end look scrolled up.
        const bool bottomPinned = atLatest();
        const int value = bar->value() + shiftAbove;
        // This leads back into placeRows. The repetition ends when a pass builds no row whose
        // height differs from its slot, because measured heights are already part of the new
        // offsets.
        relayoutKeeping(bottomPinned, value);
        return;
    }
    const int scroll = verticalScrollBar()->value();
    for (int i = from; i < _messages.size() && _offsets[i] < bottom; ++i) {
        QWidget *row = _rows.value(_messages[i].uid);
        if (!row) continue;
        const int h = _measured.value(_messages[i].uid);
        // Content offsets become viewport coordinates by subtracting the scroll value. The 8 px on
        // the left matches the 16 px that rowWidth takes off for both sides.
        row->setGeometry(8, _offsets[i] - scroll, width, h);
    }
    if (!_footer->isHidden()) _footer->setGeometry(viewport()->width() / 2 - 16, 4 - scroll, 32, 32);
    const bool latest = atLatest();
    // Listeners are told only when the answer changes. The stored value starts as true, so a
    // thread that opens at its end emits nothing.
    if (latest != _lastAtLatest) {
        _lastAtLatest = latest;
        Q_EMIT atLatestChanged(latest);
    }
    Q_EMIT rowsLaidOut();
}

// Recomputes offsets from cached heights without estimating, so relayout must have run for the
// current messages first: an uid in neither cache would count as 0 px.
void ChatTimeline::relayoutKeeping(bool bottomPinned, int value) {
    QScrollBar *bar = verticalScrollBar();
    int y = _footerHeight;
    for (int i = 0; i < _messages.size(); ++i) {
        _offsets[i] = y;
        const QString &uid = _messages[i].uid;
        y += _measured.contains(uid) ? _measured.value(uid) : _estimated.value(uid);
    }
    _total = y + 20;
    const int maxValue = std::max(0, _total - viewport()->height());
    _placing = true;
    bar->setRange(0, maxValue);
    bar->setValue(bottomPinned ? maxValue : std::clamp(value, 0, maxValue));
    _placing = false;
    placeRows();
}

// Estimates are kept, so the new layout starts from them and placeRows corrects the rows it
// builds.
void ChatTimeline::rebuildRows() {
    for (auto &row : _rows)
        if (row) row->deleteLater();
    _rows.clear();
    _measured.clear();
    relayout(true);
}

void ChatTimeline::resizeEvent(QResizeEvent *e) {
    QAbstractScrollArea::resizeEvent(e);
    const bool pinned = _lastAtLatest;
    // Bubbles are built for a given width, so a new width discards them, while a change of height
    // alone reuses them.
    if (rowWidth() != _measuredWidth) {
        for (auto &row : _rows)
            if (row) row->deleteLater();
        _rows.clear();
    }
    relayout(pinned);
}

void ChatTimeline::scrollContentsBy(int, int) {
    if (_placing) return;
    placeRows();
    schedulePageCheck();
}

bool ChatTimeline::viewportEvent(QEvent *e) {
    if (e->type() == QEvent::LayoutRequest) scheduleRemeasure();
    return QAbstractScrollArea::viewportEvent(e);
}

// placeRows installs this filter on each row it builds. A layout request tells that the row's
// content has changed and its stored height may be outdated.
bool ChatTimeline::eventFilter(QObject *watched, QEvent *e) {
    if (e->type() == QEvent::LayoutRequest && watched->isWidgetType()) scheduleRemeasure();
    return QAbstractScrollArea::eventFilter(watched, e);
}

// Several requests in one turn lead to a single pass; the flag is cleared before measuring, so a
// request caused by the pass itself can schedule another.
void ChatTimeline::scheduleRemeasure() {
    if (_remeasureScheduled) return;
    _remeasureScheduled = true;
    // After the row's own layout has taken the change in.
    QMetaObject::invokeMethod(
            this,
            [this] {
                _remeasureScheduled = false;
                remeasureBuiltRows();
            },
            Qt::QueuedConnection);
}

void ChatTimeline::remeasureBuiltRows() {
    // When the width no longer matches, the cached heights belong to another layout, and relayout
    // has to renew them first.
    if (_rows.isEmpty() || _measuredWidth != rowWidth()) return;
    const int width = rowWidth();
    QScrollBar *bar = verticalScrollBar();
    const bool pinned = atLatest();
    const int value = bar->value();
    int shiftAbove = 0;
    bool changed = false;
    for (int i = 0; i < _messages.size(); ++i) {
        const QString &uid = _messages[i].uid;
        const auto found = _rows.constFind(uid);
        if (found == _rows.constEnd() || !found.value()) continue;
        QWidget *row = found.value();
        const int hfw = row->heightForWidth(width);
        const int real = hfw >= 0 ? hfw : row->sizeHint().height();
        const int was = _measured.value(uid, real);
        if (real == was) continue;
        _measured.insert(uid, real);
        changed = true;
        // Growth above the visible top is added to the scroll value: a row starting above the view
        // that goes from 100 to 228 px moves the value by 128, and the messages on screen stay
        // still.
        if (_offsets.value(i) < value) shiftAbove += real - was;
    }
    if (changed) relayoutKeeping(pinned, value + shiftAbove);
}

void ChatTimeline::schedulePageCheck() {
    if (_checkScheduled) return;
    _checkScheduled = true;
    std::weak_ptr<bool> alive = _alive;
    QTimer::singleShot(0, this, [this, alive] {
        if (!alive.lock() || !*alive.lock()) return;
        pageCheck();
    });
}

void ChatTimeline::pageCheck() {
    _checkScheduled = false;
    // reveal and scrollToLatest load pages themselves and schedule a new check when they finish,
    // so no competing load is started meanwhile.
    if (_revealing || _scrolling) return;
    const ChatHistoryState &s = _history.state();
    // A failed load is not repeated automatically; it waits for the footer button, which avoids an
    // endless retry loop.
    if (s.loading || s.failed || !s.hasMore) return;
    // A thread shorter than the viewport has the value 0 and so also asks for a page. Each state
    // applied schedules another check, which goes on until the view is filled or no page is left.
    if (verticalScrollBar()->value() < 200) {
        auto job = _history.loadNext();
        Q_UNUSED(job);
    }
}

QCoro::Task<> ChatTimeline::scrollToLatest() {
    // A call made during a run completes at once and does not wait for that run to end.
    if (_scrolling) co_return;
    _scrolling = true;
    std::weak_ptr<bool> alive = _alive;
    auto load = _history.loadToEnd();
    const bool usable = co_await std::move(load);
    // The timeline may have been destroyed during the wait, so this test must come before any use
    // of a member.
    if (!alive.lock() || !*alive.lock()) co_return;
    if (!usable) {
        // A failed or closed history: the list stays where the user left it.
        _scrolling = false;
        schedulePageCheck();
        co_return;
    }
    relayout(false);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    // Building the last rows can correct their heights and move the maximum, so the bar is set to
    // the end once more afterwards.
    placeRows();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    _scrolling = false;
    schedulePageCheck();
}

QCoro::Task<bool> ChatTimeline::reveal(QString uid) {
    // Only one reveal runs at a time: a second call gets false at once, whether or not its message
    // exists.
    if (_revealing || uid.isEmpty()) co_return false;
    _revealing = true;
    std::weak_ptr<bool> alive = _alive;
    auto load = _history.reveal(uid);
    const bool found = co_await std::move(load);
    if (!alive.lock() || !*alive.lock()) co_return false;
    bool shown = false;
    if (found) {
        // The history's last page reaches the listeners a turn later: take it now.
        apply(_history.state());
        // Centre it; a corrected height of a row built on the way moves it, so settle twice.
        for (int round = 0; round < 3; ++round) {
            const int i = indexOf(uid);
            if (i < 0) break;
            const int h = _measured.contains(uid) ? _measured.value(uid) : _estimated.value(uid);
            // Puts the row's middle at the viewport's middle: offset 1000, height 60 and viewport
            // 400 give 1000 + 30 - 200 = 830. The scroll bar limits the value, so messages near
            // either end are shown off centre.
            verticalScrollBar()->setValue(_offsets[i] + h / 2 - viewport()->height() / 2);
            placeRows();
        }
        shown = _rows.contains(uid);
    }
    _revealing = false;
    schedulePageCheck();
    co_return shown;
}

} // namespace vel::discussion
