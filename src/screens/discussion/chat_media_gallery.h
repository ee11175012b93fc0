#pragma once

// The pictures and videos of a discussion over the whole window, on black: one at a time, the
// buttons of the counter and the arrow keys go through them, Escape closes. The gallery loads
// further media of the task or card page by page when the user comes near the end of what is
// loaded, and follows the new, changed and deleted media its owner's holder publishes.
//
// A picture zooms 2.5 times at the pointer on a double click (a second one returns to the whole
// picture), with the wheel between 0.5 and 4 times, and pans while zoomed; a single click shows
// or hides the controls. On this desktop "share" is copying the picture to the clipboard and
// showing the file in its folder.

#include "data/services/chat_history_service/chat_history_service.h"
#include "domain/models/elements/message_element.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QTransform>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QSlider;
class QToolButton;

namespace vel {
class ClipPlayer;
class TaskPropertiesBloc;
namespace card {
class CardPropertiesBloc;
}
} // namespace vel

namespace vel::discussion {

// Where the gallery's media come from and whose changes it follows.
struct GallerySource {
    ChatHistoryService *history = nullptr; // none: the gallery never loads or counts
    QString ownerUid;
    bool isCard = false;
    // newestFirst: what is not loaded yet is older than the loaded media.
    ChatHistoryOrder order = ChatHistoryOrder::newestFirst;
    TaskPropertiesBloc *taskHolder = nullptr;
    card::CardPropertiesBloc *cardHolder = nullptr;
};

class ChatMediaGallery : public QWidget {
    Q_OBJECT
public:
    // items: in the order of ChatHistoryCubit::compare, not empty.
    ChatMediaGallery(GallerySource source, QList<MessageElement> items, int index, QWidget *parent);
    ~ChatMediaGallery() override;
    // Opens over the window of context and takes the keyboard at once.
    static ChatMediaGallery *open(QWidget *context, GallerySource source, QList<MessageElement> items, int index);
    static ChatMediaGallery *open(QWidget *context, QList<MessageElement> items, int index) {
        return open(context, GallerySource{}, std::move(items), index);
    }

    int index() const { return _index; }
    const QList<MessageElement> &items() const { return _media; }
    const MessageElement &current() const { return _media[_index]; }
    // The total the counter shows: the items without a history, else the larger of the count on
    // disk and the items once counted, none before.
    std::optional<qint64> displayTotal() const;
    QString counterText() const;
    bool loading() const { return _loading; }
    bool hasMore() const { return _hasMore; }
    bool overlayVisible() const { return _overlayVisible; }
    bool zoomed() const { return _zoomed; }
    // Whether the picture shown is still being decoded (a worker decodes it).
    bool decoding() const { return _decoding; }
    double zoom() const { return _transform.m11(); }
    const QTransform &transform() const { return _transform; }

    void show(int index);
    void showAdjacent(int delta);
    void setZoom(double zoom);
    // Double click at a point: 2.5 times around it, or back to the whole picture when zoomed.
    void zoomAt(QPointF point);
    void toggleOverlay();
    void togglePlayback();

    // The store's media pages and counts, and the owner's changes.
    QCoro::Task<> loadNextMedia();
    QCoro::Task<> refreshMediaCount();
    void mergeMediaUpdates(std::optional<MessageElement> removed, const QList<MessageElement> &added,
                           const QList<MessageElement> &changed);
    QCoro::Task<> setMediaFromAll(QList<MessageElement> messages);

    QToolButton *closeButton() const { return _close; }
    QToolButton *previousButton() const { return _prev; }
    QToolButton *nextButton() const { return _next; }
    QToolButton *moreButton() const { return _more; }
    QToolButton *copyButton() const { return _copy; }
    QToolButton *folderButton() const { return _folder; }
    QToolButton *playButton() const { return _play; }
    QWidget *counterPill() const { return _pill; }
    QLabel *counterLabel() const { return _counter; }
    QLabel *authorLabel() const { return _author; }
    QLabel *timeLabel() const { return _time; }
    QWidget *timeBar() const { return _timeBar; }
    QSlider *timeSlider() const { return _slider; }
    ClipPlayer *player() const { return _video.get(); }

    // "1:15" for 75 seconds; minutes are not wrapped at 60.
    static QString clockText(qint64 ms);
    static bool isMedia(const MessageElement &m);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void wheelEvent(QWheelEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool handleKey(QKeyEvent *e);
    bool ownsKeysOf(QObject *receiver) const;
    void fitToParent();
    void layoutOverlay();
    void refreshOverlay();
    void loadCurrent();
    void setTransform(const QTransform &t);
    void updateMediaMessages(QList<MessageElement> items);
    bool loadsOlder() const { return _source.order == ChatHistoryOrder::newestFirst; }
    bool nearLoadingBoundary(int index) const;
    bool withinLoadedRange(const MessageElement &m) const;
    void startLoad();
    void startCount();
    QRectF imageRect() const;

    GallerySource _source;
    QList<MessageElement> _media;
    int _index = 0;
    QString _currentUid;
    bool _loading = false;
    bool _hasMore = true;
    std::optional<ChatCursor> _cursor;
    std::optional<qint64> _totalCount;
    int _countRequest = 0;
    bool _overlayVisible = true;
    bool _zoomed = false;
    QTransform _transform;
    QImage _image;
    bool _broken = false;
    bool _decoding = false;
    int _pictureRequest = 0; // the picture being decoded, so that one left meanwhile is dropped
    std::unique_ptr<ClipPlayer> _video;
    QPointF _dragFrom;
    bool _dragging = false;
    bool _pressed = false;
    QTimer _tapTimer;
    QLabel *_author = nullptr, *_time = nullptr, *_counter = nullptr, *_position = nullptr, *_duration = nullptr;
    QWidget *_topBar = nullptr, *_pill = nullptr, *_caption = nullptr, *_timeBar = nullptr, *_spinner = nullptr;
    QSlider *_slider = nullptr;
    QToolButton *_close = nullptr, *_prev = nullptr, *_next = nullptr, *_copy = nullptr, *_folder = nullptr,
                *_play = nullptr, *_more = nullptr;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel::discussion
