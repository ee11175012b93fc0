#pragma once

// The scrolling thread of one discussion, the newest message at the bottom. Only the rows near
// the visible part exist as widgets (200 px beyond it on each side); the others are known by
// their height alone, measured once and corrected when their row is built. Older pages load as
// the user nears the top; a quote's message is revealed even when it lies pages back.

#include "domain/cubit/chat_history/chat_history_cubit.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QSet>
#include <QPointer>
#include <functional>
#include <memory>

class QToolButton;

namespace vel::discussion {

// One message's row: the date separator when a day starts, the author above a run of someone
// else's messages, then the bubble on its author's side; a service note is a centred line.
class ChatMessageRow : public QWidget {
    Q_OBJECT
public:
    using BubbleBuilder = std::function<QWidget *(QWidget *parent)>;
    ChatMessageRow(const QList<MessageElement> &messages, int index, bool own, const BubbleBuilder &bubble,
                   QWidget *parent = nullptr);
    bool startsDay() const { return _startsDay; }
    bool showsAuthor() const { return _showsAuthor; }
    QWidget *bubble() const { return _bubble; }
    // "Friday, 11 December" (the year when it is not this one), or Today / Yesterday.
    static QString dateLabel(const QDate &date, const QDate &today);
    static bool startsDayAt(const QList<MessageElement> &messages, int index);
    static bool showsAuthorAt(const QList<MessageElement> &messages, int index, const QString &login);
    // A height close to what the row will take (the thread's first layout).
    static int estimate(const QList<MessageElement> &messages, int index, int width, const QString &login);

private:
    bool _startsDay = false;
    bool _showsAuthor = false;
    QWidget *_bubble = nullptr;
};

class ChatTimeline : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Builds the row of the message at index for a row width.
    using RowBuilder =
            std::function<QWidget *(const QList<MessageElement> &messages, int index, int width, QWidget *parent)>;
    ChatTimeline(ChatHistoryCubit &history, RowBuilder build, QWidget *parent = nullptr);
    ~ChatTimeline() override;

    ChatHistoryCubit &history() const { return _history; }
    // Loads up to the newest page and shows it; calls that overlap share one run.
    QCoro::Task<> scrollToLatest();
    // Loads older pages until the message is there and centres it; whether it was found.
    QCoro::Task<bool> reveal(QString uid);
    bool atLatest() const;
    // The rows built now (never one per message of a long thread).
    int builtRows() const { return int(_rows.size()); }
    QWidget *rowOf(const QString &uid) const { return _rows.value(uid); }
    QToolButton *footerButton() const { return _footer; }
    int contentHeight() const { return _total; }
    // The row width the bubbles are built for.
    int rowWidth() const;
    // Rebuilds every built row (after a change of something the rows read).
    void rebuildRows();

Q_SIGNALS:
    void atLatestChanged(bool atLatest);
    void rowsLaidOut();

protected:
    void resizeEvent(QResizeEvent *) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    // A built row whose content changed its height (a picture downloaded after the row was
    // built): measured again on the next turn, the rows below move, the newest stays pinned.
    void scheduleRemeasure();
    void remeasureBuiltRows();
    void apply(const ChatHistoryState &s);
    void relayout(bool keepBottom);
    void placeRows();
    void relayoutKeeping(bool bottomPinned, int value);
    void schedulePageCheck();
    void pageCheck();
    int offsetOf(int index) const { return _offsets.value(index); }
    int indexOf(const QString &uid) const;

    ChatHistoryCubit &_history;
    RowBuilder _build;
    QList<MessageElement> _messages;
    quint64 _appliedSerial = 0;
    QHash<QString, MessageElement> _quotes; // as last applied: a quote arriving rebuilds its quoter
    QHash<QString, int> _measured;          // real heights by uid (at _measuredWidth)
    QHash<QString, int> _estimated;
    int _measuredWidth = 0;
    QList<int> _offsets; // top of each message's row, after the footer
    int _footerHeight = 0;
    int _total = 0;
    QHash<QString, QPointer<QWidget>> _rows;
    QToolButton *_footer = nullptr;
    state::Subscription _sub;
    bool _checkScheduled = false;
    bool _revealing = false;
    bool _scrolling = false;
    bool _lastAtLatest = true;
    bool _placing = false;
    bool _remeasureScheduled = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel::discussion
