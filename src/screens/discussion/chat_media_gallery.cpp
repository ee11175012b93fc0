#include "screens/discussion/chat_media_gallery.h"

#include "core/async/async.h"
#include "core/async/worker_thread.h"
#include "core/utils/dates/date_format_service.h"
#include "core/utils/logger/logger.h"
#include "domain/bloc/card_properties/card_properties_bloc.h"
#include "domain/bloc/task_properties/task_properties_bloc.h"
#include "domain/cubit/chat_history/chat_history_cubit.h"
#include "platform/audio/clip_player.h"
#include "screens/discussion/discussion_env.h"
#include "screens/discussion/discussion_format.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace vel::discussion {

namespace {

constexpr int kButton = 40;

// The galleries open now, the newest last: only the top-most one takes the keys.
QList<QPointer<ChatMediaGallery>> &openGalleries() {
    static QList<QPointer<ChatMediaGallery>> list;
    return list;
}

QPixmap galleryIcon(const QString &asset, QWidget *w, int px = 22, int turn = 0) {
    QPixmap pm = kit::iconPixmap(asset, QSize(px, px), QColor(Qt::white), w->devicePixelRatioF());
    if (turn != 0) {
        pm = pm.transformed(QTransform().rotate(turn), Qt::SmoothTransformation);
        pm.setDevicePixelRatio(w->devicePixelRatioF());
    }
    return pm;
}

// A round button of the gallery's controls: white artwork on a translucent dark circle.
QToolButton *roundButton(const QString &asset, const QString &tip, const char *name, QWidget *parent, int turn = 0) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setFixedSize(kButton, kButton);
    b->setIcon(QIcon(galleryIcon(asset, b, 22, turn)));
    b->setIconSize(QSize(22, 22));
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(
            QStringLiteral("QToolButton { background: rgba(255,255,255,38); border: none; border-radius: 20px; }"
                           "QToolButton:hover { background: rgba(255,255,255,64); }"));
    return b;
}

// A chevron inside the counter pill: no circle of its own, dimmed while disabled.
QToolButton *pillButton(const QString &asset, const QString &tip, const char *name, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setFixedSize(32, 32);
    QIcon icon;
    icon.addPixmap(galleryIcon(asset, b, 18), QIcon::Normal);
    QPixmap dim = kit::iconPixmap(asset, QSize(18, 18), QColor(255, 255, 255, 90), b->devicePixelRatioF());
    icon.addPixmap(dim, QIcon::Disabled);
    b->setIcon(icon);
    b->setIconSize(QSize(18, 18));
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 16px; }"
                                    "QToolButton:hover:enabled { background: rgba(255,255,255,40); }"));
    return b;
}

bool isVideoItem(const MessageElement &m) {
    const QString ext = lowerExtension(m.fileName.value_or(QString()));
    return ext == QLatin1String("mp4") || ext == QLatin1String("mov");
}

// Where the store's next page starts: right after this entry.
ChatCursor cursorOf(const MessageElement &m) {
    return ChatCursor{m.createTime.toUTC().toString(QStringLiteral("yyyyMMddHH:mm:ss")), m.uid, m.isFile};
}

void sortMedia(QList<MessageElement> &list) {
    std::sort(list.begin(), list.end(),
              [](const MessageElement &a, const MessageElement &b) { return ChatHistoryCubit::compare(a, b) < 0; });
}

// A small turning arc: the load-more control while a page loads.
class GallerySpinner : public QWidget {
public:
    explicit GallerySpinner(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("GalleryLoading"));
        setFixedSize(kButton, kButton);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        _turn.setInterval(40);
        connect(&_turn, &QTimer::timeout, this, [this] {
            _angle = (_angle + 24) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent *) override { _turn.start(); }
    void hideEvent(QHideEvent *) override { _turn.stop(); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(rect()).adjusted(9, 9, -9, -9), -_angle * 16, 270 * 16);
    }

private:
    QTimer _turn;
    int _angle = 0;
};

} // namespace

bool ChatMediaGallery::isMedia(const MessageElement &m) { return m.deleted != true && isGalleryMedia(m); }

QString ChatMediaGallery::clockText(qint64 ms) {
    const qint64 s = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

ChatMediaGallery *ChatMediaGallery::open(QWidget *context, GallerySource source, QList<MessageElement> items,
                                         int index) {
    if (!context || items.isEmpty()) return nullptr;
    auto *g = new ChatMediaGallery(std::move(source), std::move(items), index, context->window());
    g->QWidget::show();
    g->raise();
    // The keyboard is the gallery's from its first frame: whatever held the focus below lets go.
    g->setFocus(Qt::OtherFocusReason);
    return g;
}

ChatMediaGallery::ChatMediaGallery(GallerySource source, QList<MessageElement> items, int index, QWidget *parent)
    : QWidget(parent), _source(std::move(source)), _media(std::move(items)) {
    setObjectName(QStringLiteral("ChatMediaGallery"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    // Without a store nothing more is loaded: every medium the owner's holder brings belongs in.
    _hasMore = _source.history != nullptr;
    _index = std::clamp(index, 0, std::max(0, int(_media.size()) - 1));
    if (!_media.isEmpty()) _currentUid = _media[_index].uid;

    _tapTimer.setSingleShot(true);
    _tapTimer.setInterval(QApplication::doubleClickInterval());
    connect(&_tapTimer, &QTimer::timeout, this, &ChatMediaGallery::toggleOverlay);

    // The top bar: close at the left, the counter pill in the middle, the picture's actions at
    // the right.
    _topBar = new QWidget(this);
    _topBar->setObjectName(QStringLiteral("GalleryTopBar"));
    auto *top = new QHBoxLayout(_topBar);
    top->setContentsMargins(16, 16, 16, 0);
    top->setSpacing(8);
    _close = roundButton(QStringLiteral("assets/icons/chevron_down.svg"), kit::loc(QStringLiteral("chat_close")),
                         "GalleryClose", _topBar, 90);
    top->addWidget(_close);
    top->addStretch(1);
    // The counter pill sits in the middle of the window, whatever the two ends hold.
    _pill = new QWidget(this);
    _pill->setObjectName(QStringLiteral("GalleryCounterPill"));
    _pill->setAttribute(Qt::WA_StyledBackground);
    _pill->setStyleSheet(
            QStringLiteral("#GalleryCounterPill { background: rgba(255,255,255,38); border-radius: 20px; }"));
    _pill->setFixedHeight(kButton);
    auto *pl = new QHBoxLayout(_pill);
    pl->setContentsMargins(8, 4, 8, 4);
    pl->setSpacing(4);
    _prev = pillButton(QStringLiteral("assets/icons/chevron_left.svg"),
                       kit::loc(QStringLiteral("chat_gallery_previous")), "GalleryPrevious", _pill);
    _counter = new QLabel(_pill);
    _counter->setObjectName(QStringLiteral("GalleryCounter"));
    _counter->setFont(kit::kitFont(14, 500));
    _counter->setStyleSheet(QStringLiteral("color: white; background: transparent; padding: 0 6px;"));
    _counter->setAlignment(Qt::AlignCenter);
    _next = pillButton(QStringLiteral("assets/icons/chevron_right.svg"), kit::loc(QStringLiteral("chat_gallery_next")),
                       "GalleryNext", _pill);
    pl->addWidget(_prev);
    pl->addWidget(_counter);
    pl->addWidget(_next);
    _copy = roundButton(QStringLiteral("assets/icons/copy.svg"), kit::loc(QStringLiteral("chat_copy_picture")),
                        "GalleryCopy", _topBar);
    _folder = roundButton(QStringLiteral("assets/icons/mac_search_folder.svg"),
                          kit::loc(QStringLiteral("chat_show_in_folder")), "GalleryFolder", _topBar);
    top->addWidget(_copy);
    top->addWidget(_folder);

    // The caption: the author in one line and the creation time below.
    _caption = new QWidget(this);
    _caption->setObjectName(QStringLiteral("GalleryCaption"));
    _caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *cap = new QVBoxLayout(_caption);
    cap->setContentsMargins(24, 0, 24, 24);
    cap->setSpacing(2);
    _author = new QLabel(_caption);
    _author->setObjectName(QStringLiteral("GalleryAuthor"));
    _author->setTextFormat(Qt::PlainText);
    _author->setFont(kit::kitFont(16, 600));
    _author->setStyleSheet(QStringLiteral("color: white;"));
    _time = new QLabel(_caption);
    _time->setObjectName(QStringLiteral("GalleryTime"));
    _time->setTextFormat(Qt::PlainText);
    _time->setFont(kit::kitFont(14));
    _time->setStyleSheet(QStringLiteral("color: rgba(255,255,255,190);"));
    cap->addWidget(_author);
    cap->addWidget(_time);

    // Load more, at the right edge in the middle.
    _more = roundButton(QStringLiteral("assets/icons/chevron_right.svg"), kit::loc(QStringLiteral("chat_gallery_more")),
                        "GalleryMore", this);
    _spinner = new GallerySpinner(this);

    // A video's controls: play/pause in the centre, the time bar 100 px above the bottom.
    _play = roundButton(QStringLiteral("assets/icons/play_video.svg"), QString(), "GalleryPlay", this);
    _play->setFixedSize(56, 56);
    _play->setIconSize(QSize(28, 28));
    _play->setStyleSheet(
            QStringLiteral("QToolButton { background: rgba(0,0,0,120); border: none; border-radius: 28px; }"));
    _timeBar = new QWidget(this);
    _timeBar->setObjectName(QStringLiteral("GalleryTimeBar"));
    auto *tb = new QHBoxLayout(_timeBar);
    tb->setContentsMargins(24, 0, 24, 0);
    tb->setSpacing(12);
    _position = new QLabel(_timeBar);
    _position->setObjectName(QStringLiteral("GalleryPosition"));
    _duration = new QLabel(_timeBar);
    _duration->setObjectName(QStringLiteral("GalleryDuration"));
    for (QLabel *l : {_position, _duration}) {
        l->setFont(kit::kitFont(13));
        l->setStyleSheet(QStringLiteral("color: white;"));
    }
    _slider = new QSlider(Qt::Horizontal, _timeBar);
    _slider->setObjectName(QStringLiteral("GallerySlider"));
    _slider->setFocusPolicy(Qt::NoFocus);
    _slider->setRange(0, 1);
    // A 2 px track without a thumb.
    _slider->setStyleSheet(
            QStringLiteral("QSlider::groove:horizontal { height: 2px; background: rgba(255,255,255,90); }"
                           "QSlider::sub-page:horizontal { height: 2px; background: white; }"
                           "QSlider::handle:horizontal { width: 0px; margin: -6px 0; background: transparent; }"));
    tb->addWidget(_position);
    tb->addWidget(_slider, 1);
    tb->addWidget(_duration);

    connect(_close, &QToolButton::clicked, this, &QWidget::close);
    connect(_prev, &QToolButton::clicked, this, [this] { showAdjacent(-1); });
    connect(_next, &QToolButton::clicked, this, [this] { showAdjacent(1); });
    connect(_more, &QToolButton::clicked, this, [this] { startLoad(); });
    connect(_play, &QToolButton::clicked, this, &ChatMediaGallery::togglePlayback);
    connect(_slider, &QSlider::sliderMoved, this, [this](int ms) {
        if (_video) _video->seek(ms);
    });
    connect(_copy, &QToolButton::clicked, this, [this] {
        if (!_image.isNull() && !_video) {
            QGuiApplication::clipboard()->setImage(_image);
            kit::CustomOverlaySnackbar::showSuccess(this, kit::loc(QStringLiteral("chat_copied")));
        }
    });
    connect(_folder, &QToolButton::clicked, this, [this] {
        if (!_media.isEmpty() && env().showInFolder) env().showInFolder(localPath(current()));
    });

    // The owner's holder: new, changed and deleted media come in, a re-read replaces them all.
    if (_source.taskHolder)
        kit::reactToState<TaskPropertiesState>(*_source.taskHolder, this, [this](const TaskPropertiesState &s) {
            if (const auto *up = std::get_if<SuccessTaskPropertiesUpdateState>(&s)) {
                QList<MessageElement> changed;
                if (up->deletedMessage) changed << *up->deletedMessage;
                mergeMediaUpdates(up->removedMessage, up->messages.value_or(QList<MessageElement>()), changed);
            } else if (const auto *sync = std::get_if<SuccessTaskPropertiesSyncUpdateState>(&s)) {
                auto job = setMediaFromAll(sync->messages);
                async::detach(std::move(job), QStringLiteral("Gallery re-read"));
            } else if (const auto *init = std::get_if<InitialTaskPropertiesState>(&s)) {
                auto job = setMediaFromAll(init->messages);
                async::detach(std::move(job), QStringLiteral("Gallery re-read"));
            }
        });
    if (_source.cardHolder)
        kit::reactToState<card::CardPropertiesState>(
                *_source.cardHolder, this, [this](const card::CardPropertiesState &s) {
                    if (const auto *up = std::get_if<card::SuccessCardPropertiesUpdateState>(&s)) {
                        QList<MessageElement> changed = up->updatedMessages;
                        if (up->deletedMessage) changed << *up->deletedMessage;
                        mergeMediaUpdates(up->removedMessage, up->addedMessages, changed);
                    } else if (std::holds_alternative<card::SuccessCardPropertiesSyncUpdateState>(s)) {
                        auto job = setMediaFromAll(_source.cardHolder->chatHistory().messages());
                        async::detach(std::move(job), QStringLiteral("Gallery re-read"));
                    } else if (const auto *init = std::get_if<card::InitialCardPropertiesState>(&s)) {
                        auto job = setMediaFromAll(init->messages);
                        async::detach(std::move(job), QStringLiteral("Gallery re-read"));
                    }
                });

    parent->installEventFilter(this);
    // Keys reach the gallery before the focused control, wherever the focus sits.
    qApp->installEventFilter(this);
    openGalleries() << this;
    fitToParent();
    loadCurrent();
    startCount();
    if (nearLoadingBoundary(_index)) {
        std::weak_ptr<bool> alive = _alive;
        QTimer::singleShot(0, this, [this, alive] {
            if (alive.lock()) startLoad();
        });
    }
}

ChatMediaGallery::~ChatMediaGallery() {
    *_alive = false;
    openGalleries().removeAll(QPointer<ChatMediaGallery>(this));
    openGalleries().removeAll(QPointer<ChatMediaGallery>());
}

// ---- data ----

std::optional<qint64> ChatMediaGallery::displayTotal() const {
    if (!_source.history) return _media.size();
    if (!_totalCount) return std::nullopt;
    return std::max<qint64>(*_totalCount, _media.size());
}

QString ChatMediaGallery::counterText() const {
    const auto total = displayTotal();
    return QStringLiteral("%1 / %2").arg(_index + 1).arg(total ? QString::number(*total) : QStringLiteral("\u2026"));
}

bool ChatMediaGallery::nearLoadingBoundary(int index) const {
    if (loadsOlder()) return index <= 2;
    return index >= int(_media.size()) - 3;
}

bool ChatMediaGallery::withinLoadedRange(const MessageElement &m) const {
    if (!_hasMore || _media.isEmpty()) return true;
    if (loadsOlder()) return ChatHistoryCubit::compare(m, _media.first()) >= 0;
    return ChatHistoryCubit::compare(m, _media.last()) <= 0;
}

void ChatMediaGallery::startLoad() {
    auto job = loadNextMedia();
    async::detach(std::move(job), QStringLiteral("Gallery page"));
}

void ChatMediaGallery::startCount() {
    auto job = refreshMediaCount();
    async::detach(std::move(job), QStringLiteral("Gallery count"));
}

QCoro::Task<> ChatMediaGallery::refreshMediaCount() {
    if (!_source.history) co_return;
    std::weak_ptr<bool> alive = _alive;
    const int request = ++_countRequest;
    try {
        auto counting = _source.history->countMedia(_source.isCard, _source.ownerUid);
        const qint64 n = co_await std::move(counting);
        if (!alive.lock() || request != _countRequest) co_return;
        _totalCount = n;
        refreshOverlay();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Unable to count gallery media"), QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> ChatMediaGallery::loadNextMedia() {
    if (!_source.history || _loading || !_hasMore || _media.isEmpty()) co_return;
    std::weak_ptr<bool> alive = _alive;
    if (!_totalCount) startCount();
    _loading = true;
    refreshOverlay();
    try {
        std::optional<ChatCursor> cursor = _cursor;
        if (!cursor) cursor = cursorOf(loadsOlder() ? _media.first() : _media.last());
        QList<MessageElement> kept;
        while (true) {
            auto reading = _source.history->page(_source.isCard, _source.ownerUid, cursor, true, _source.order);
            ChatPage page = co_await std::move(reading);
            if (!alive.lock()) co_return;
            for (const MessageElement &m : page.items)
                if (isMedia(m)) kept << m;
            _cursor = page.nextCursor;
            _hasMore = page.nextCursor.has_value();
            cursor = page.nextCursor;
            if (!cursor || !kept.isEmpty()) break;
        }
        if (!kept.isEmpty()) {
            QList<MessageElement> merged = _media;
            QSet<QString> shown;
            for (const MessageElement &m : _media) shown << m.uid;
            for (const MessageElement &m : kept)
                if (!shown.contains(m.uid)) merged << m;
            sortMedia(merged);
            updateMediaMessages(merged);
        }
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Unable to load gallery page"), QString::fromUtf8(e.what()));
    }
    if (!alive.lock()) co_return;
    _loading = false;
    refreshOverlay();
}

void ChatMediaGallery::mergeMediaUpdates(std::optional<MessageElement> removed, const QList<MessageElement> &added,
                                         const QList<MessageElement> &changed) {
    if (!removed && added.isEmpty() && changed.isEmpty()) return;
    startCount();
    QList<MessageElement> list = _media;
    if (removed) list.removeIf([&](const MessageElement &m) { return m.uid == removed->uid; });
    for (const QList<MessageElement> *group : {&added, &changed})
        for (const MessageElement &m : *group) {
            const auto at =
                    std::find_if(list.begin(), list.end(), [&](const MessageElement &x) { return x.uid == m.uid; });
            if (isMedia(m)) {
                if (at != list.end()) *at = m;
                else if (withinLoadedRange(m)) list << m;
            } else if (at != list.end()) {
                list.erase(at);
            }
        }
    sortMedia(list);
    updateMediaMessages(list);
}

QCoro::Task<> ChatMediaGallery::setMediaFromAll(QList<MessageElement> messages) {
    std::weak_ptr<bool> alive = _alive;
    startCount();
    if (!_source.history) {
        QList<MessageElement> list;
        for (const MessageElement &m : messages)
            if (isMedia(m)) list << m;
        updateMediaMessages(list);
        co_return;
    }
    try {
        QStringList uids;
        for (const MessageElement &m : _media) uids << m.uid;
        auto reading = _source.history->byIds(uids, _source.isCard, _source.ownerUid);
        const QList<MessageElement> fresh = co_await std::move(reading);
        if (!alive.lock()) co_return;
        QList<MessageElement> list;
        QHash<QString, qsizetype> at;
        const auto put = [&](const MessageElement &m) {
            if (const auto it = at.constFind(m.uid); it != at.cend()) list[*it] = m;
            else {
                at.insert(m.uid, list.size());
                list << m;
            }
        };
        for (const MessageElement &m : fresh) put(m);
        for (const MessageElement &m : messages)
            if (withinLoadedRange(m)) put(m);
        list.removeIf([](const MessageElement &m) { return !isMedia(m); });
        sortMedia(list);
        updateMediaMessages(list);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Unable to refresh gallery"), QString::fromUtf8(e.what()));
    }
}

void ChatMediaGallery::updateMediaMessages(QList<MessageElement> items) {
    if (items.isEmpty()) {
        _media.clear();
        close();
        return;
    }
    int index = -1;
    for (int i = 0; i < items.size(); ++i)
        if (items[i].uid == _currentUid) index = i;
    if (index < 0) index = std::clamp(_index, 0, int(items.size()) - 1);
    const bool same = !_media.isEmpty() && items[index].uid == _currentUid && items[index].path == current().path;
    _media = std::move(items);
    _index = index;
    _currentUid = _media[_index].uid;
    if (same) refreshOverlay();
    else loadCurrent();
}

// ---- pages ----

void ChatMediaGallery::show(int index) {
    if (_media.isEmpty() || index < 0 || index >= _media.size()) return;
    if (index != _index) {
        _index = index;
        _currentUid = _media[_index].uid;
        loadCurrent();
    }
    if (nearLoadingBoundary(index)) startLoad();
}

void ChatMediaGallery::showAdjacent(int delta) { show(_index + delta); }

void ChatMediaGallery::loadCurrent() {
    _transform = QTransform();
    _zoomed = false;
    _image = QImage();
    _broken = false;
    _decoding = false;
    ++_pictureRequest;
    _video.reset();
    if (_media.isEmpty()) return;
    const MessageElement &m = current();
    const QString path = localPath(m);
    if (isVideoItem(m)) {
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            logger().error(QStringLiteral("Unable to initialize gallery video"),
                           QStringLiteral("Video decoder could not open the file"));
            _broken = true;
        } else {
            _video = clipPlayerFactory()(true);
            ClipPlayer *player = _video.get();
            connect(player, &ClipPlayer::frame, this, [this](const QImage &f) {
                _image = f;
                update();
            });
            connect(player, &ClipPlayer::positionChanged, this, [this](qint64) { refreshOverlay(); });
            connect(player, &ClipPlayer::durationChanged, this, [this](qint64) { refreshOverlay(); });
            connect(player, &ClipPlayer::stateChanged, this, [this](ClipState) { refreshOverlay(); });
            // Looping: the clip starts again when it ends.
            connect(player, &ClipPlayer::completed, this, [this, player] {
                if (_video.get() != player) return;
                player->seek(0);
                player->play();
            });
            player->setSource(path);
            if (!player->error().isEmpty()) {
                logger().error(QStringLiteral("Unable to initialize gallery video"), player->error());
                _video.reset();
                _broken = true;
            } else {
                player->play();
            }
        }
    } else {
        // Decoded at no more than twice the screen's device pixels, at most 2400 a side, on a
        // worker: a picture of fifty megapixels takes most of a second whatever size it shows at.
        // The page stays black meanwhile; a picture left before its decoding ends is not shown.
        const qreal dpr = devicePixelRatioF();
        const QSize screen = this->screen() ? this->screen()->size() : size();
        const QSize box(std::clamp(int(std::lround(dpr * screen.width() * 2)), 1, 2400),
                        std::clamp(int(std::lround(dpr * screen.height() * 2)), 1, 2400));
        _broken = path.isEmpty();
        if (!path.isEmpty()) {
            auto decode = [](QPointer<ChatMediaGallery> self, int request, QString path, QSize box) -> QCoro::Task<> {
                auto job = async::onWorkerThread(
                        [path, box] { return readPicture(path, box, Qt::KeepAspectRatio, true); });
                QImage image = co_await std::move(job);
                if (!self || self->_pictureRequest != request) co_return;
                self->_image = std::move(image);
                self->_broken = self->_image.isNull();
                self->_decoding = false;
                self->update();
            };
            _decoding = true;
            async::detach(decode(QPointer<ChatMediaGallery>(this), _pictureRequest, path, box),
                          QStringLiteral("Gallery picture"));
        }
    }
    refreshOverlay();
    update();
}

void ChatMediaGallery::refreshOverlay() {
    if (_media.isEmpty()) return;
    const MessageElement &m = current();
    const bool video = isVideoItem(m);
    const bool many = _media.size() >= 2;
    _topBar->setVisible(_overlayVisible);
    _pill->setVisible(_overlayVisible);
    _caption->setVisible(_overlayVisible);
    _prev->setVisible(many);
    _next->setVisible(many);
    _prev->setEnabled(_index >= 1);
    _next->setEnabled(_index + 1 < _media.size());
    _counter->setText(counterText());
    _copy->setVisible(!video);
    const QString author = m.creatorName.trimmed();
    _author->setVisible(!author.isEmpty());
    _author->setText(author);
    const QDateTime local = m.createTime.toLocalTime();
    _time->setText(DateFormatService::getDate(local, local));
    const bool moreShown = _overlayVisible && _index >= _media.size() - 3 && _hasMore && _source.history;
    _more->setVisible(moreShown && !_loading);
    _spinner->setVisible(moreShown && _loading);
    const bool controls = _overlayVisible && _video && _video->error().isEmpty();
    _play->setVisible(controls);
    _timeBar->setVisible(controls);
    if (_video) {
        const bool playing = _video->state() == ClipState::playing;
        _play->setIcon(QIcon(galleryIcon(playing ? QStringLiteral("assets/icons/pause.svg")
                                                 : QStringLiteral("assets/icons/play_video.svg"),
                                         _play, 28)));
        const qint64 duration = std::max<qint64>(1, _video->duration());
        const qint64 position = std::clamp<qint64>(_video->position(), 0, duration);
        _slider->setRange(0, int(std::min<qint64>(duration, std::numeric_limits<int>::max())));
        if (!_slider->isSliderDown()) _slider->setValue(int(position));
        _position->setText(clockText(position));
        _duration->setText(clockText(_video->duration()));
    }
    layoutOverlay();
}

void ChatMediaGallery::layoutOverlay() {
    _topBar->setGeometry(0, 0, width(), _topBar->sizeHint().height());
    _pill->adjustSize();
    _pill->move((width() - _pill->width()) / 2, 16);
    const int capH = _caption->sizeHint().height();
    _caption->setGeometry(0, height() - capH, width(), capH);
    const QPoint right(width() - 8 - kButton, (height() - kButton) / 2);
    _more->move(right);
    _spinner->move(right);
    _play->move((width() - _play->width()) / 2, (height() - _play->height()) / 2);
    const int barH = std::max(24, _timeBar->sizeHint().height());
    _timeBar->setGeometry(0, height() - 100 - barH, width(), barH);
    for (QWidget *w : {static_cast<QWidget *>(_topBar), _pill, _caption, static_cast<QWidget *>(_more), _spinner,
                       static_cast<QWidget *>(_play), _timeBar})
        w->raise();
}

void ChatMediaGallery::toggleOverlay() {
    _overlayVisible = !_overlayVisible;
    refreshOverlay();
}

void ChatMediaGallery::togglePlayback() {
    if (!_video) return;
    if (_video->state() == ClipState::playing) _video->pause();
    else _video->play();
    refreshOverlay();
}

// ---- zoom ----

void ChatMediaGallery::setTransform(const QTransform &t) {
    _transform = t;
    _zoomed = std::max(std::abs(t.m11()), std::abs(t.m22())) > 1.0;
    update();
}

void ChatMediaGallery::setZoom(double zoom) {
    const double z = std::clamp(zoom, 0.5, 4.0);
    const QPointF c = rect().center();
    setTransform(QTransform::fromTranslate(-c.x() * (z - 1), -c.y() * (z - 1)).scale(z, z));
}

void ChatMediaGallery::zoomAt(QPointF point) {
    if (_media.isEmpty() || isVideoItem(current())) return;
    if (_transform.m11() > 1.01) {
        setTransform(QTransform());
        return;
    }
    // Enlarged 2.5 times around the point, which stays under the pointer.
    setTransform(QTransform::fromTranslate(-1.5 * point.x(), -1.5 * point.y()).scale(2.5, 2.5));
}

QRectF ChatMediaGallery::imageRect() const {
    if (_image.isNull()) return {};
    const QSizeF fit = QSizeF(_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return {QPointF((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit};
}

// ---- painting and input ----

void ChatMediaGallery::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (_image.isNull()) {
        if (_broken)
            kit::paintIcon(p, QRectF(rect()), QStringLiteral("assets/icons/error_overlay.svg"), QSize(64, 64),
                           QColor(255, 255, 255, 160));
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setTransform(_transform);
    p.drawImage(imageRect(), _image);
}

void ChatMediaGallery::resizeEvent(QResizeEvent *) { layoutOverlay(); }

void ChatMediaGallery::wheelEvent(QWheelEvent *e) {
    e->accept();
    if (_media.isEmpty() || isVideoItem(current())) return;
    const double factor = e->angleDelta().y() > 0 ? 1.1 : 1 / 1.1;
    const double now = _transform.m11();
    const double next = std::clamp(now * factor, 0.5, 4.0);
    if (qFuzzyCompare(next, now)) return;
    const double f = next / now;
    const QPointF at = e->position();
    setTransform(_transform * QTransform::fromTranslate(-at.x(), -at.y()) * QTransform::fromScale(f, f) *
                 QTransform::fromTranslate(at.x(), at.y()));
}

void ChatMediaGallery::mousePressEvent(QMouseEvent *e) {
    e->accept();
    if (e->button() != Qt::LeftButton) return;
    _pressed = true;
    _dragging = false;
    _dragFrom = e->position();
}

void ChatMediaGallery::mouseMoveEvent(QMouseEvent *e) {
    e->accept();
    if (!_pressed || !_zoomed) return;
    const QPointF d = e->position() - _dragFrom;
    if (!_dragging && d.manhattanLength() < QApplication::startDragDistance()) return;
    _dragging = true;
    _dragFrom = e->position();
    setTransform(_transform * QTransform::fromTranslate(d.x(), d.y()));
}

void ChatMediaGallery::mouseReleaseEvent(QMouseEvent *e) {
    e->accept();
    if (e->button() != Qt::LeftButton) return;
    const bool tap = _pressed && !_dragging;
    _pressed = false;
    _dragging = false;
    // A single click shows or hides the controls once it is clear no second click follows.
    if (tap) _tapTimer.start();
}

void ChatMediaGallery::mouseDoubleClickEvent(QMouseEvent *e) {
    e->accept();
    if (e->button() != Qt::LeftButton) return;
    _tapTimer.stop();
    _pressed = false;
    zoomAt(e->position());
}

bool ChatMediaGallery::ownsKeysOf(QObject *receiver) const {
    if (!isVisible() || openGalleries().isEmpty() || openGalleries().last() != this) return false;
    auto *w = qobject_cast<QWidget *>(receiver);
    return w && w->window() == window();
}

// Esc, the arrows and Space without Ctrl, Alt, Meta or Shift; everything else goes on.
static bool claimsKey(const QKeyEvent *e) {
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier)) return false;
    const int k = e->key();
    return k == Qt::Key_Escape || k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Space;
}

bool ChatMediaGallery::handleKey(QKeyEvent *e) {
    if (!claimsKey(e)) return false;
    const bool down = e->type() == QEvent::KeyPress;
    switch (e->key()) {
    case Qt::Key_Escape:
        if (down && !e->isAutoRepeat()) close();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (down) showAdjacent(e->key() == Qt::Key_Left ? -1 : 1);
        return true;
    case Qt::Key_Space:
        if (down && !e->isAutoRepeat()) togglePlayback();
        return true;
    default: return false;
    }
}

bool ChatMediaGallery::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == parentWidget()) fitToParent();
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (ownsKeysOf(watched)) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Claimed before any shortcut of the window below sees it.
            if (event->type() == QEvent::ShortcutOverride) {
                if (claimsKey(key)) {
                    event->accept();
                    return true;
                }
                break;
            }
            if (handleKey(key)) return true;
        }
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void ChatMediaGallery::fitToParent() {
    if (parentWidget()) setGeometry(parentWidget()->rect());
}

} // namespace vel::discussion
