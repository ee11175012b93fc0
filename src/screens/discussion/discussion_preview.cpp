/*
 * Shows one message, the newest of two sources: the list handed to setMessages and the stored
 * latest message that the coroutine load fetches together with a count. Both routes end in
 * rebuild, which picks the message, drops the old content widget and builds a new one, so no label
 * is updated in place. Small painted widgets stand in for pictures, videos and voice files, while
 * other messages become a single elided line from previewText. Because load can resume late, an
 * alive flag and a generation number decide whether its result may still touch the widget.
 */
#include "screens/discussion/discussion_preview.h"

#include "core/async/async.h"
#include "core/locator/service_locator.h"
#include "data/services/chat_history_service/chat_history_service.h"
#include "screens/discussion/discussion_env.h"
#include "screens/discussion/discussion_format.h"
#include "screens/discussion/themed_label.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vel::discussion {

namespace {

// More than a line of the preview's width can show in any font.
constexpr int kPreviewChars = 400;

// Sorts by file extension alone, in lower case, so "A.JPG" is an image. An empty result covers
// text messages and other extensions such as pdf; rebuild then shows a text line instead of a
// tile.
QString fileKind(const MessageElement &m) {
    if (!m.isFile) return {};
    const QString ext = lowerExtension(m.fileName.value_or(QString()));
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") || ext == QLatin1String("png"))
        return QStringLiteral("image");
    if (ext == QLatin1String("mp4") || ext == QLatin1String("mov")) return QStringLiteral("video");
    if (ext == QLatin1String("mp3") || ext == QLatin1String("flac") || ext == QLatin1String("ogg"))
        return QStringLiteral("voice");
    return {};
}

// A 160 x 112 tile of a picture or a video.
class MediaTile : public QWidget {
public:
    // A video keeps its placeholder icon for good, since its path is never decoded. A picture does
    // so while its path is empty or its decoding is pending or has failed.
    MediaTile(const QString &path, bool video, QWidget *parent) : QWidget(parent), _video(video) {
        setObjectName(video ? QStringLiteral("discussion-video-preview") : QStringLiteral("discussion-photo-preview"));
        setAccessibleName(kit::loc(video ? QStringLiteral("chat_preview_video") : QStringLiteral("chat_preview_photo")));
        setFixedSize(160, 112);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        if (!video && !path.isEmpty()) {
            // The box is in device pixels so the picture stays sharp on dense screens: at a ratio
            // of 1.5 it is 240 x 168. The clamp bounds the decoded size on extreme ratios.
            const qreal dpr = devicePixelRatioF();
            const QSize box(std::clamp(qRound(160 * dpr), 1, 1200), std::clamp(qRound(112 * dpr), 1, 800));
            // Decoded on a worker; the placeholder shows meanwhile.
            _image = cachedPicture(path, box, Qt::KeepAspectRatioByExpanding, false);
            if (_image.isNull()) {
                // The lambda captures nothing and takes its data by value, because the coroutine
                // outlives the closure; parameters are kept in the coroutine's own frame, captures
                // would not be.
                auto decode = [](QPointer<MediaTile> self, QString path, QSize box) -> QCoro::Task<> {
                    auto job = readPictureOffLoop(path, box, Qt::KeepAspectRatioByExpanding, false);
                    QImage image = co_await std::move(job);
                    // rebuild may have deleted the tile during the decoding; the QPointer is then
                    // null and the image is dropped. A null image leaves the placeholder in place.
                    if (!self || image.isNull()) co_return;
                    self->_image = std::move(image);
                    self->update();
                };
                async::detach(decode(QPointer<MediaTile>(this), path, box), QStringLiteral("Preview picture"));
            }
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(rect(), 8, 8);
        p.setClipPath(clip);
        if (_image.isNull()) {
            p.fillRect(rect(), kit::role(AppColorRole::attachmentBackground, QColor(0xEEEEEE)));
            kit::paintIcon(p, rect(),
                           _video ? QStringLiteral("assets/icons/discussion_video_placeholder.svg")
                                  : QStringLiteral("assets/icons/discussion_photo_placeholder.svg"),
                           QSize(40, 40), kit::role(AppColorRole::discussionMediaPreviewIcon, kit::hintColor()));
            return;
        }
        // Scales to cover the tile and centres the overflow, which the rounded clip cuts off. A
        // 400 x 300 picture becomes 160 x 120 and is drawn from y = -4, losing 4 px at the top and
        // at the bottom.
        const QSizeF s = QSizeF(_image.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s), _image);
    }

private:
    bool _video;
    QImage _image;
};

// The voice tile: a play circle and a wave.
class VoiceTile : public QWidget {
public:
    explicit VoiceTile(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("discussion-audio-preview"));
        setAccessibleName(kit::loc(QStringLiteral("chat_preview_audio")));
        // The width is the 32 px circle, a gap of 8 and the 200 px wave; paintEvent uses the same
        // numbers, so change them together.
        setFixedSize(240, 32);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::role(AppColorRole::backgroundPrimaryOrange500, QColor(0xFF9500)));
        p.drawEllipse(QRectF(0, 0, 32, 32));
        kit::paintIcon(p, QRectF(0, 0, 32, 32), QStringLiteral("assets/icons/discussion_play.svg"), QSize(16, 16),
                       QColor(Qt::white));
        kit::paintIcon(p, QRectF(40, 6, 200, 20), QStringLiteral("assets/icons/discussion_voice_wave.svg"),
                       QSize(200, 20), kit::role(AppColorRole::discussionAudioPreviewIcon, kit::hintColor()));
    }
};

// The preview's author: the person's picture in a ring of the spring green.
class PreviewAvatarRing : public QWidget {
public:
    PreviewAvatarRing(const QString &email, const QString &name, QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("PreviewAvatar"));
        setFixedSize(32, 32);
        QWidget *picture = userAvatar(email, name, 14, this);
        // The picture of radius 14 is 28 px across, so an offset of 2 centres it in the 32 px
        // widget and leaves the ring's width free around it.
        picture->move(2, 2);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kit::role(AppColorRole::borderSpringGreen600, QColor(0x2E7D32)), 2));
        p.setBrush(Qt::NoBrush);
        // A 2 px pen is centred on its line, so an inset of 1 keeps the whole stroke inside the
        // widget.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

} // namespace

// The two styles differ beyond the number format: the task style gives no text for a negative
// size, while the card style prints it as bytes. Both switch to KB at 1024 and to MB at 1048576.
std::optional<QString> TaskDiscussionPreview::sizeText(std::optional<qint64> bytes, bool taskStyle,
                                                       const QString &language) {
    const bool ru = language == QLatin1String("ru");
    const QString b = ru ? QStringLiteral(" Б") : QStringLiteral(" B");
    const QString kb = ru ? QStringLiteral(" КБ") : QStringLiteral(" KB");
    const QString mb = ru ? QStringLiteral(" МБ") : QStringLiteral(" MB");
    if (!bytes) return std::nullopt;
    const qint64 n = *bytes;
    if (taskStyle) {
        if (n < 0) return std::nullopt;
        const QLocale locale(language);
        const auto num = [&](double v) {
            QString s = locale.toString(v, 'f', 1);
            const QString zero = QString(locale.decimalPoint()) + QLatin1Char('0');
            // Drops a zero decimal in the locale's own notation: 1024 bytes give "1 KB" here and
            // "1.0 KB" in the card style, while 1536 bytes keep their half as "1.5 KB" or "1,5
            // КБ".
            if (s.endsWith(zero)) s.chop(zero.size());
            return s;
        };
        if (n < 1024) return locale.toString(n) + b;
        if (n > 1048575) return num(n / 1048576.0) + mb;
        return num(n / 1024.0) + kb;
    }
    if (n <= 1023) return QString::number(n) + b;
    if (n > 1048575) return QString::number(n / 1048576.0, 'f', 1) + mb;
    // Rounding happens after the unit is chosen, so 1048575 bytes read "1024.0 KB" and not "1.0
    // MB".
    return QString::number(n / 1024.0, 'f', 1) + kb;
}

TaskDiscussionPreview::TaskDiscussionPreview(QString uid, bool taskStyle, std::function<void()> onTap,
                                             LatestLoader latest, CountLoader count, QWidget *parent)
    : QWidget(parent), _uid(std::move(uid)), _taskStyle(taskStyle), _onTap(std::move(onTap)),
      _latestLoader(std::move(latest)), _countLoader(std::move(count)) {
    setObjectName(taskStyle ? QStringLiteral("TaskDiscussionPreview") : QStringLiteral("DesktopCardDiscussionPreview"));
    setCursor(Qt::PointingHandCursor);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 12, 16, 12);
    // Needs the layout created above. With no messages yet this hides the widget, which appears
    // once setMessages or a finished load supplies something to show.
    rebuild();
    reload();
}

// Tells a load still waiting on a read that the widget is gone; load holds only a weak pointer to
// the flag, so it can check without touching this object.
TaskDiscussionPreview::~TaskDiscussionPreview() { *_alive = false; }

void TaskDiscussionPreview::setMessages(QList<MessageElement> messages) {
    // An equal list returns early, which spares tearing down the widgets and decoding the picture
    // again.
    if (messages == _messages) return;
    _messages = std::move(messages);
    rebuild();
}

void TaskDiscussionPreview::reload() {
    // Nobody awaits the task: dropping its handle does not cancel the coroutine, which finishes by
    // itself and reports through rebuild.
    auto job = load();
    Q_UNUSED(job);
}

QCoro::Task<> TaskDiscussionPreview::load() {
    // Numbers this run so that a slower, older one cannot overwrite a newer one: if reload is
    // called twice, run 1 finds _generation at 2 when it ends and discards its result.
    const quint64 generation = ++_generation;
    std::weak_ptr<bool> alive = _alive;
    std::optional<MessageElement> latest;
    std::optional<qint64> count;
    try {
        if (_latestLoader) {
            auto job = _latestLoader(_uid);
            latest = co_await std::move(job);
        } else if (locator().isRegistered<TaskDiscussionPreviewService>()) {
            auto job = locator().get<TaskDiscussionPreviewService>()->latest(_uid, !_taskStyle);
            latest = co_await std::move(job);
        }
        // The widget may have been destroyed during the first read, so this check must come before
        // _countLoader or any other member is used.
        if (!alive.lock() || !*alive.lock()) co_return;
        if (_countLoader) {
            auto job = _countLoader(_uid);
            count = co_await std::move(job);
        } else if (locator().isRegistered<TaskDiscussionPreviewService>()) {
            auto job = locator().get<TaskDiscussionPreviewService>()->count(_uid, !_taskStyle);
            count = co_await std::move(job);
        }
    } catch (const std::exception &) {
        // A failed read counts as nothing stored.
    }
    // The alive test comes first because reading _generation is itself an access to this object.
    if (!alive.lock() || !*alive.lock() || generation != _generation) co_return;
    // Both values are replaced even after a failure. If the first read succeeds and the count
    // throws, the message is shown without a number; if the first read throws, both end up empty.
    _latest = latest;
    _count = count;
    rebuild();
}

QString TaskDiscussionPreview::previewText() const {
    if (!_shown) return {};
    const MessageElement &m = *_shown;
    if (!m.isFile) return messageText(m);
    const QString name = m.fileName.value_or(QString());
    if (name.isEmpty()) return kit::loc(QStringLiteral("chat_file"));
    // A size that sizeText declines to format leaves the bare file name, without the dot
    // separator.
    const auto size = sizeText(m.fileSize, _taskStyle, kit::language());
    return size ? name + QStringLiteral(" \u00B7 ") + *size : name;
}

void TaskDiscussionPreview::rebuild() {
    QList<MessageElement> candidates;
    // An unset deleted flag passes as not deleted; only a true one excludes the message.
    for (const MessageElement &m : _messages)
        if (m.deleted != true && m.type == 0) candidates << m;
    // The stored message joins only if no candidate has its uid, so the copy in memory wins over
    // the stored one.
    if (_latest && std::none_of(candidates.begin(), candidates.end(), [&](const MessageElement &m) {
            return m.uid == _latest->uid;
        }))
        candidates << *_latest;
    // Ascending order puts the newest last. The sort is stable, so on equal times the later entry
    // wins, which favours the stored message appended above.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const MessageElement &a, const MessageElement &b) { return a.createTime < b.createTime; });
    _shown = candidates.isEmpty() ? std::nullopt : std::optional<MessageElement>(candidates.back());
    // The latest message may come from a read that carries no author names: the author is named
    // as any other message of theirs names them, so one person keeps one name in the preview.
    if (_shown && _shown->creatorName.isEmpty() && !_shown->emailCreator.isEmpty())
        for (const MessageElement &other : candidates)
            if (!other.creatorName.isEmpty() &&
                other.emailCreator.compare(_shown->emailCreator, Qt::CaseInsensitive) == 0) {
                _shown->creatorName = other.creatorName;
                break;
            }
    // Remembers the name for later rebuilds, when the list may no longer hold a message that
    // carries it. An author with no known name keeps an empty one.
    if (_shown && !_shown->creatorName.isEmpty()) _names.insert(_shown->emailCreator.toLower(), _shown->creatorName);
    else if (_shown) _shown->creatorName = _names.value(_shown->emailCreator.toLower());
    if (_content) {
        // Out of sight and out of the layout at once; deleted once control is back in the loop.
        _content->hide();
        layout()->removeWidget(_content);
        _content->deleteLater();
    }
    // Created even when there is nothing to show, so each rebuild has exactly one content widget
    // to replace.
    _content = new QWidget(this);
    layout()->addWidget(_content);
    setVisible(_shown.has_value());
    if (!_shown) return;
    const MessageElement &m = *_shown;
    auto *col = new QVBoxLayout(_content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto *head = new QHBoxLayout();
    auto *title = new ThemedLabel(
            kit::loc(_taskStyle ? QStringLiteral("chat_discussion") : QStringLiteral("chat_comments")),
            [] { return kit::role(AppColorRole::taskPropertySelectedText, kit::textColor()); }, _content);
    title->setObjectName(QStringLiteral("PreviewTitle"));
    title->setFont(kit::kitFont(16, 600));
    head->addWidget(title);
    // An unknown count shows no label, whereas a known count of zero shows "0".
    if (_count) {
        auto *n = new ThemedLabel(
                QString::number(*_count), [] { return kit::role(AppColorRole::mutedText, kit::hintColor()); },
                _content);
        n->setObjectName(QStringLiteral("PreviewCount"));
        head->addSpacing(8);
        head->addWidget(n);
    }
    head->addStretch(1);
    col->addLayout(head);
    auto *row = new QHBoxLayout();
    // The author's picture (radius 14) inside a 32 px circle with a 2 px ring.
    auto *avatar = new PreviewAvatarRing(m.emailCreator, authorName(m, env().login), _content);
    row->addWidget(avatar, 0, m.isFile ? Qt::AlignTop : Qt::AlignVCenter);
    row->addSpacing(m.isFile ? 10 : 12);
    auto *body = new QVBoxLayout();
    body->setSpacing(m.isFile ? 6 : 4);
    auto *authorLine = new QHBoxLayout();
    const auto ink = [] { return kit::textColor(); };
    auto *author = new ThemedLabel(authorName(m, env().login), ink, _content);
    author->setObjectName(QStringLiteral("PreviewAuthor"));
    author->setFont(kit::kitFont(14, 500));
    auto *time = new ThemedLabel(
            QLocale(kit::language()).toString(m.createTime.time(), QStringLiteral("HH:mm")),
            [] { return kit::hintColor(); }, _content);
    time->setObjectName(QStringLiteral("PreviewTime"));
    authorLine->addWidget(author, 1);
    authorLine->addSpacing(12);
    authorLine->addWidget(time);
    body->addLayout(authorLine);
    const QString kind = fileKind(m);
    if (kind == QLatin1String("image") || kind == QLatin1String("video")) {
        // An empty path makes the tile draw its placeholder instead of trying to decode a file
        // that is not there.
        body->addWidget(
                new MediaTile(fileExists(m) ? localPath(m) : QString(), kind == QLatin1String("video"), _content));
    } else if (kind == QLatin1String("voice")) {
        body->addWidget(new VoiceTile(_content));
    } else {
        auto *text = new ThemedLabel(QString(), ink, _content);
        text->setObjectName(QStringLiteral("PreviewText"));
        text->setTextFormat(Qt::PlainText);
        // One line of about 420 px: eliding a whole long message would measure all of it.
        const QString line = previewText().simplified().left(kPreviewChars);
        // simplified() has turned line breaks and runs of spaces into single spaces, so a message
        // of several lines still fits one row.
        text->setText(QFontMetrics(text->font()).elidedText(line, Qt::ElideRight, 420));
        body->addWidget(text);
    }
    row->addLayout(body, 1);
    col->addLayout(row);
}

void TaskDiscussionPreview::mouseReleaseEvent(QMouseEvent *e) {
    // Acts on release inside the bounds, so dragging off the widget before letting go cancels the
    // click.
    if (e->button() == Qt::LeftButton && rect().contains(e->pos()) && _onTap) _onTap();
}

void TaskDiscussionPreview::paintEvent(QPaintEvent *) {
    if (!_taskStyle) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the 1 px border on whole pixels, which keeps its straight edges
    // crisp. The card style returns earlier and paints no block.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // The desktop property block: its background and border.
    p.fillPath(path, kit::role(AppColorRole::taskPropertyBlockBackground, QColor(0xF3F3F5)));
    p.setPen(kit::role(AppColorRole::taskPropertyBlockBorder, QColor(0xDDDDDD)));
    p.drawPath(path);
}

} // namespace vel::discussion
