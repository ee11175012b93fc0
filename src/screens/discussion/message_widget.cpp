/*
 * Draws one chat message as a bubble and carries out what the user does with it. MessageWidget
 * picks a body by message type and by whether the file is on disk, adds quote, reactions and time,
 * and rebuilds all of it when a download ends. Downloads, picture decoding and saving run as
 * coroutines that can outlive their widget, so they check a shared flag or a QPointer after
 * waiting. MessageText keeps one document for both measuring and painting. Actions reach the owner
 * through BubbleActions callbacks, which may be empty. The banner at the end shows the message
 * being answered or edited.
 */
#include "screens/discussion/message_widget.h"

#include "core/async/async.h"

#include "core/helpers/link_policy.h"
#include "core/services/markdown/layout_budget.h"
#include "core/services/markdown/markdown_text_service.h"
#include "screens/discussion/discussion_env.h"
#include "screens/discussion/message_audio.h"
#include "screens/discussion/message_menu.h"
#include "screens/discussion/themed_label.h"
#include "core/utils/queues/chat_download_queue.h"
#include "screens/widgets/custom/loaders.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPainterPath>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

namespace vel::discussion {

namespace {

// Marks put on the checkbox glyphs when the document is filled: where the box stands in the
// message's source, and whether it is ticked. The text's mouse handler reads both back from the
// clicked character's format.
constexpr int kCheckboxProperty = QTextFormat::UserProperty + 1;
constexpr int kCheckedProperty = QTextFormat::UserProperty + 2;

QFont bodyFont() { return kit::kitFont(16); }

// Zero-width space: it takes no room, but a line may break there. It goes into the displayed
// document, so plainText() has to take it out again.
constexpr char16_t kRunBreak = u'\u200B';

// The text layout looks for the end of a word before it breaks a word anywhere, so a run of
// thousands of characters with no break in it is scanned again for every line it takes (seconds
// for a long enough run). Such a run gets an invisible break opportunity every 8 characters
// (never inside a character or before a combining mark), and lays out in one pass; the runs stay
// shorter than a line, so the lines still fill the bubble's width.
QString withRunBreaks(const QString &text) {
    constexpr qsizetype kRun = 8;
    QString out;
    bool changed = false;
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isSpace() || c == QChar(kRunBreak)) {
            run = 0;
        } else if (++run > kRun && !c.isLowSurrogate() && !c.isMark()) {
            // Copying starts at the first break that is needed, so ordinary text comes back as the
            // same string without being rebuilt.
            if (!changed) {
                out.reserve(text.size() + text.size() / kRun + 1);
                out = text.left(i);
                changed = true;
            }
            // The break goes before the current character, which then counts as the first of a new
            // run. For abcdefghij the counter reaches 9 at i, giving abcdefgh, break, ij. If the
            // ninth unit is the second half of a surrogate pair or a combining mark, the break
            // waits for the next character that allows it.
            out += QChar(kRunBreak);
            run = 1;
        }
        if (changed) out += c;
    }
    return changed ? out : text;
}

// Writes a tree of spans at the cursor, depth first: a span's own text comes before its children.
// Each level starts from its parent's format and changes the properties its style sets, so bold
// around italic gives both.
void appendSpans(QTextCursor &cursor, const QList<MarkdownSpan> &spans, QTextCharFormat base) {
    for (const MarkdownSpan &span : spans) {
        QTextCharFormat f = base;
        if (span.style) {
            const MarkdownTextStyle &st = *span.style;
            if (st.fontWeight) f.setFontWeight(*st.fontWeight >= 600 ? QFont::Bold : QFont::Normal);
            if (st.italic) f.setFontItalic(*st.italic);
            if (st.decoration) {
                // Both flags are set from the mask, so a span with a decoration of its own
                // replaces the inherited one: strike-out alone inside underlined text drops the
                // underline.
                f.setFontUnderline(*st.decoration & decorationUnderline);
                f.setFontStrikeOut(*st.decoration & decorationLineThrough);
            }
            if (st.color) f.setForeground(*st.color);
            if (st.background) f.setBackground(*st.background);
        }
        // A target the policy refuses stays plain text with no anchor, so a click finds nothing to
        // open.
        if (span.link && LinkPolicy::isOpenable(span.link->target)) {
            f.setAnchor(true);
            f.setAnchorHref(span.link->target);
        }
        if (span.embed == MarkdownEmbed::checkbox) {
            // The marks go on the glyph alone; the space after it uses the plain format and so
            // isn't part of the box.
            QTextCharFormat box = f;
            box.setProperty(kCheckboxProperty, span.checkboxSourceOffset);
            box.setProperty(kCheckedProperty, span.checked);
            box.setForeground(kit::primaryColor());
            cursor.insertText(span.checked ? QStringLiteral("\u2611") : QStringLiteral("\u2610"), box);
            cursor.insertText(QStringLiteral(" "), f);
        } else if (span.embed == MarkdownEmbed::divider) {
            cursor.insertText(QStringLiteral("\u2014\u2014\u2014"), f);
        } else if (!span.text.isEmpty()) {
            cursor.insertText(withRunBreaks(span.text), f);
        }
        if (!span.children.isEmpty()) appendSpans(cursor, span.children, f);
    }
}

QColor inkColor() { return kit::role(AppColorRole::highContrastText, kit::textColor()); }

// Inserts at the start of the document and doesn't empty it, so callers that refill must call
// clear() first. The margin is zero because the widgets treat the text width as their own full
// width.
void fillDocument(QTextDocument &doc, const QString &markup) {
    doc.setDefaultFont(bodyFont());
    doc.setDocumentMargin(0);
    QTextCursor cursor(&doc);
    QTextCharFormat base;
    base.setForeground(inkColor());
    const auto spans =
            MarkdownTextService::buildTextSpans(markup, MarkdownTheme{}, MarkdownBuildOptions{true, true, true});
    // One edit: a text already laid out at a width ("Show more") is laid out once, not after
    // every styled run.
    cursor.beginEditBlock();
    appendSpans(cursor, spans, base);
    cursor.endEditBlock();
}

// A line in a colour of the look (read when it paints).
QLabel *smallLabel(const QString &text, double size, std::function<QColor()> color, QWidget *parent, int weight = 400) {
    auto *l = new ThemedLabel(text, std::move(color), parent);
    l->setFont(kit::kitFont(size, weight));
    return l;
}
std::function<QColor()> bubbleRole(AppColorRole r, std::function<QColor()> fallback) {
    // Both the role and the fallback are asked for at each call, so the colour follows a change of
    // look; asking here would freeze it at the time the label was made.
    return [r, fallback] { return kit::role(r, fallback()); };
}
QColor bubbleTextColor() { return kit::textColor(); }
QColor bubbleHintColor() { return kit::hintColor(); }

QPainterPath cornered(const QRectF &r, double tl, double tr, double br, double bl);

// A clickable strip (the quote panel).
class QuotePanel : public QWidget {
public:
    QuotePanel(const MessageElement &quoted, std::function<void()> onTap, int width, QWidget *parent)
        : QWidget(parent), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("MessageQuote"));
        setCursor(Qt::PointingHandCursor);
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(14, 8, 8, 8);
        col->setSpacing(2);
        const QString login = env().login;
        const QString who = quoted.isMyMessage(login)
                ? env().userName
                : (!quoted.creatorName.isEmpty() ? quoted.creatorName : quoted.emailCreator);
        auto *author = smallLabel(
                who, 12, bubbleRole(AppColorRole::textPrimaryOrange500, [] { return QColor(0xFF4C00); }), this, 600);
        author->setObjectName(QStringLiteral("QuoteAuthor"));
        auto *text =
                smallLabel(messageText(quoted), 14, bubbleRole(AppColorRole::secondaryText, bubbleHintColor), this);
        text->setObjectName(QStringLiteral("QuoteText"));
        text->setTextFormat(Qt::PlainText);
        const QFontMetrics fm(text->font());
        // One line as wide as the bubble allows (the bar and the insets taken off).
        const int room = std::max(40, width - 22);
        const QString line = messageText(quoted).simplified().left(4 * room);
        text->setText(fm.elidedText(line, Qt::ElideRight, room));
        author->setText(QFontMetrics(author->font()).elidedText(who, Qt::ElideRight, room));
        col->addWidget(author);
        col->addWidget(text);
        setFixedHeight(20 + 32);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // 5 px corners on the bar's side, 16 px on the other.
        const QPainterPath path = cornered(QRectF(rect()), 5, 16, 16, 5);
        p.fillPath(path, kit::role(AppColorRole::messageReactionBackground, QColor(0xEEEEEE)));
        p.setClipPath(path);
        p.fillRect(QRect(0, 0, 6, height()), kit::role(AppColorRole::backgroundPrimaryOrange500, QColor(0xFF9500)));
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->pos()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};

// The reaction chips: a 48 x 24 pill per emoji.
class ReactionChips : public QWidget {
public:
    ReactionChips(const EmojiData &data, std::function<void(QString)> onToggle, QWidget *parent)
        : QWidget(parent), _groups(groupReactions(data, env().login)), _onToggle(std::move(onToggle)) {
        setObjectName(QStringLiteral("MessageReactions"));
        setCursor(Qt::PointingHandCursor);
        // Four chips fit in a row and the division rounds up: five reactions give (5 + 3) / 4 = 2
        // rows, so 208 x 60 px. The size is fixed, and chip() must stay within it.
        const int rows = std::max<int>(1, (_groups.size() + 3) / 4);
        setFixedSize(std::min<int>(_groups.size(), 4) * 52, rows * 30);
        // A reaction made once shows its author's picture at the chip's right end.
        for (int i = 0; i < _groups.size(); ++i) {
            // paintEvent() writes a number at the same end when the count is above one, so a chip
            // carries either the picture or the number.
            if (_groups[i].count > 1) continue;
            QWidget *avatar = userAvatar(_groups[i].firstAuthor, _groups[i].firstAuthor, 8, this);
            // Clicks pass through to the chips widget, whose mouse handler finds the chip by
            // position.
            avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
            const QRect r = chip(i);
            avatar->move(r.right() - 21, r.top() + 4);
        }
    }
    QList<ReactionGroup> groups() const { return _groups; }
    // Painting, avatar placement and clicks all use this one formula. Cells are 52 x 30 and the
    // chip sits 2 px in and 6 px down: chip 5 is in column 1 of row 1, at (54, 36).
    QRect chip(int i) const { return QRect((i % 4) * 52 + 2, (i / 4) * 30 + 6, 48, 24); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < _groups.size(); ++i) {
            const QRect r = chip(i);
            QPainterPath path;
            path.addRoundedRect(r, 12, 12);
            p.fillPath(path,
                       _groups[i].mine ? kit::role(AppColorRole::backgroundPrimaryPurple50, QColor(0xEDE7F6))
                                       : kit::role(AppColorRole::surfaceBackground, Qt::white));
            p.setFont(kit::emojiFont(16));
            p.setPen(kit::textColor());
            p.drawText(r.adjusted(6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, _groups[i].emoji);
            if (_groups[i].count > 1) {
                p.setFont(kit::kitFont(12, 500));
                p.setPen(kit::role(AppColorRole::textPrimaryOrange500, QColor(0xFF4C00)));
                p.drawText(r.adjusted(0, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter,
                           QString::number(_groups[i].count));
            }
        }
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        for (int i = 0; i < _groups.size(); ++i)
            if (chip(i).contains(e->pos()) && _onToggle) {
                _onToggle(_groups[i].emoji);
                return;
            }
    }

private:
    QList<ReactionGroup> _groups;
    std::function<void(QString)> _onToggle;
};

// The image of a downloaded picture, decoded at the box's size only.
// A rectangle with its own radius at each corner.
QPainterPath cornered(const QRectF &r, double tl, double tr, double br, double bl) {
    QPainterPath path;
    // Runs clockwise from the end of the top left arc. Qt counts angles anticlockwise from three
    // o'clock, so each corner turns by -90 degrees: the top right one goes from 90, its highest
    // point, to 0, its rightmost.
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

// A picture keeps round corners, but another person's points its top left at the sender; a video
// points its bottom right at the user for their own and its top left at the sender for another's.
QPainterPath pictureClip(const QRectF &r, bool own) { return own ? cornered(r, 8, 8, 8, 8) : cornered(r, 2, 8, 8, 8); }
QPainterPath videoClip(const QRectF &r, bool own) { return own ? cornered(r, 8, 8, 2, 8) : cornered(r, 2, 8, 8, 8); }

// The caption in a media's bottom right corner: white text on a half-transparent black band, led
// by a small still circle while the file is on its way up.
void paintCaption(QPainter &p, const QRectF &area, const QString &text, bool uploading) {
    p.save();
    p.setFont(kit::kitFont(11));
    const QFontMetrics fm(p.font());
    // The room for the circle and the gap after it, or zero without an upload, so one formula
    // serves both cases. The 14 below is 7 px of padding on each side: a text 40 px wide without
    // the circle makes a band of 54.
    const int ring = uploading ? 10 + fm.horizontalAdvance(QLatin1Char(' ')) : 0;
    const int w = fm.horizontalAdvance(text) + ring + 14;
    const QRectF band(area.right() - w - 6, area.bottom() - 24, w, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 120));
    p.drawRoundedRect(band, 12, 12);
    if (uploading) {
        p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // drawArc() takes sixteenths of a degree: the arc starts at twelve o'clock and covers
        // three quarters of the circle.
        p.drawArc(QRectF(band.left() + 7, band.center().y() - 5, 10, 10), 90 * 16, 270 * 16);
    }
    p.setPen(Qt::white);
    p.drawText(band.adjusted(7 + ring, 0, -7, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    p.restore();
}

// A picture message in a fixed 300 x 200 box. The size doesn't depend on the image, so a decode
// that ends later needs a repaint and no new layout. With an empty path it stays on the
// placeholder icon.
class ImageBody : public QWidget {
public:
    ImageBody(const MessageElement &m, bool own, std::function<void()> onOpen, QWidget *parent)
        : QWidget(parent), _message(m), _own(own), _onOpen(std::move(onOpen)) {
        setObjectName(QStringLiteral("MessageImage"));
        setFixedSize(300, 200);
        setCursor(Qt::PointingHandCursor);
        const qreal dpr = devicePixelRatioF();
        // The box is in device pixels, so the picture is sharp on a dense screen: a ratio of 2
        // asks for 600 x 400. The limits of 1200 x 800 stop the growth above a ratio of 4.
        const QSize box(std::clamp(qRound(dpr * 300), 1, 1200), std::clamp(qRound(dpr * 200), 1, 800));
        const QString path = localPath(m);
        // Decoded on a worker, the placeholder shown meanwhile; one decoded lately shows at once.
        _image = cachedPicture(path, box, Qt::KeepAspectRatio, false);
        _image.setDevicePixelRatio(dpr);
        if (_image.isNull() && !path.isEmpty()) {
            // The lambda captures nothing, since it dies with the constructor's block while the
            // coroutine may still run; the parameters are copied into the coroutine's frame. The
            // widget can be gone after the wait, which is why self is tested before use.
            auto decode = [](QPointer<ImageBody> self, QString path, QSize box, qreal dpr) -> QCoro::Task<> {
                auto job = readPictureOffLoop(path, box, Qt::KeepAspectRatio, false);
                QImage image = co_await std::move(job);
                if (!self || image.isNull()) co_return;
                image.setDevicePixelRatio(dpr);
                self->_image = std::move(image);
                self->update();
            };
            async::detach(decode(QPointer<ImageBody>(this), path, box, dpr), QStringLiteral("Message picture"));
        }
        _caption = path.isEmpty()
                ? clockText(m.createTime)
                : fileSizeText(QFileInfo(path).size()) + QStringLiteral("  ") + clockText(m.createTime);
    }
    bool decoded() const { return !_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(pictureClip(rect(), _own));
        if (_image.isNull()) {
            p.fillRect(rect(), kit::role(AppColorRole::attachmentBackground, QColor(0xEEEEEE)));
            kit::paintIcon(p, rect(), QStringLiteral("assets/icons/discussion_photo_placeholder.svg"), QSize(40, 40),
                           kit::role(AppColorRole::discussionMediaPreviewIcon, kit::hintColor()));
        } else {
            // Dividing by the pixel ratio gives the size in the widget's units: 600 x 300 at a
            // ratio of 2 is 300 x 150, drawn 25 px from the top.
            const QSizeF logical = QSizeF(_image.size()) / _image.devicePixelRatio();
            const QRectF target(QPointF((width() - logical.width()) / 2, (height() - logical.height()) / 2), logical);
            p.drawImage(target, _image);
        }
        // isLoaded has three states; unset counts as still on its way up, the same as false.
        paintCaption(p, rect(), _caption, _message.isLoaded != true);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && _onOpen) _onOpen();
    }

private:
    MessageElement _message;
    bool _own;
    std::function<void()> _onOpen;
    QImage _image;
    QString _caption;
};

// A downloaded video: its first picture (a still of its own when the desktop can't make one) with
// a play badge; a click opens the gallery. Without a picture of its own the still stands on a grey
// band as wide as the bubble.
class VideoBody : public QWidget {
public:
    VideoBody(const MessageElement &m, bool own, int wideWidth, std::function<void()> onOpen, QWidget *parent)
        : QWidget(parent), _own(own), _wideWidth(wideWidth), _reactions(!m.emojiData.emoticons.empty()),
          _onOpen(std::move(onOpen)) {
        setObjectName(QStringLiteral("MessageVideo"));
        setCursor(Qt::PointingHandCursor);
        const QString path = localPath(m);
        const QFileInfo file(path);
        _caption = file.exists() ? fileSizeText(file.size()) + QLatin1Char(' ') + clockText(m.createTime)
                                 : clockText(m.createTime);
        _still = QImage(QStringLiteral(":/assets/images/video_chat.png"));
        place();
        VideoThumbnailLoader::shared().cancelUnused();
        auto fetch = [](QPointer<VideoBody> self, QString path) -> QCoro::Task<> {
            auto job = VideoThumbnailLoader::shared().load(path, [self] { return !self.isNull(); });
            const std::optional<QByteArray> bytes = co_await std::move(job);
            // Each failure, from a missing preview to bytes that don't decode, ends quietly and
            // leaves the still in place.
            if (!self || !bytes || bytes->isEmpty()) co_return;
            QImage picture = QImage::fromData(*bytes);
            if (picture.isNull()) co_return;
            self->_thumbnail = std::move(picture);
            self->place();
            self->update();
        };
        if (!path.isEmpty()) async::detach(fetch(QPointer<VideoBody>(this), path), QStringLiteral("Video preview"));
    }
    ~VideoBody() override { VideoThumbnailLoader::shared().cancelUnused(); }
    bool hasThumbnail() const { return !_thumbnail.isNull(); }
    QMargins insets() const { return contentsMargins(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // place() turns the bubble's insets into contents margins, so all drawing goes by this
        // inner rectangle and not by the whole widget.
        const QRectF area = contentsRect();
        p.setClipPath(videoClip(area, _own));
        const QImage &picture = hasThumbnail() ? _thumbnail : _still;
        if (!hasThumbnail()) p.fillRect(area, QColor(0x70717F));
        if (!picture.isNull()) {
            // Fits the picture whole and centres it: 1920 x 1080 becomes 300 x 168.75, and an
            // upright 1080 x 1920 becomes 112.5 x 200.
            const QSizeF fitted = QSizeF(picture.size()).scaled(QSizeF(300, 200), Qt::KeepAspectRatio);
            p.drawImage(QRectF(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), picture);
        }
        const QRectF badge(area.center().x() - 16, area.center().y() - 16, 32, 32);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 120));
        p.drawEllipse(badge);
        kit::paintIcon(p, badge, QStringLiteral("assets/icons/play_video.svg"), QSize(16, 16), QColor(Qt::white));
        paintCaption(p, area, _caption, false);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && _onOpen) _onOpen();
    }

private:
    // The picture's margins in the bubble: 16 at the sides over the bubble's foot (none under
    // reactions); the band on its own sits 11 from the bubble's edge and 21 from its tail's side.
    void place() {
        const int foot = _reactions ? 0 : 6;
        if (hasThumbnail()) {
            setContentsMargins(16, 0, 16, foot);
            setFixedSize(300 + 32, 200 + foot);
        } else {
            setContentsMargins(_own ? 11 : 21, foot / 2, _own ? 21 : 11, foot / 2);
            // The height grows by the same foot that the margins take away, so the band keeps 200
            // px: without reactions, 3 above and 3 below in a widget of 206. The width is at least
            // 332, enough for the 300 px picture box and 32 px of side margins.
            setFixedSize(std::max(_wideWidth, 300 + 32), 200 + foot);
        }
    }
    bool _own;
    int _wideWidth;
    bool _reactions;
    std::function<void()> _onOpen;
    QImage _still;
    QImage _thumbnail;
    QString _caption;
};

} // namespace

// ---- the file row ----

MessageFileRow::MessageFileRow(MessageElement m, std::function<void()> onDownloaded, QWidget *parent)
    : QWidget(parent), _message(std::move(m)), _onDownloaded(std::move(onDownloaded)) {
    setObjectName(QStringLiteral("MessageFile"));
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    _badge = new kit::SvgIcon(QStringLiteral("assets/icons/chat_file.svg"), QSize(32, 32), this);
    _badge->setTintRole(AppColorRole::textPrimaryOrange500);
    row->addWidget(_badge);
    _progress = new kit::ProgressCircle(32, 3, std::nullopt, this);
    _progress->setAccessibleName(kit::loc(QStringLiteral("chat_downloading")));
    _progress->hide();
    row->addWidget(_progress);
    auto *col = new QVBoxLayout();
    col->setSpacing(2);
    const QString name = _message.isFile ? _message.fileName.value_or(QString()) : _message.msg.value_or(QString());
    auto *title = smallLabel(QString(), 14, bubbleTextColor, this, 500);
    title->setObjectName(QStringLiteral("FileName"));
    // Cut in the middle so that both the start of the name and its extension stay readable.
    title->setText(QFontMetrics(title->font()).elidedText(name, Qt::ElideMiddle, 220));
    _size = smallLabel(fileSizeText(_message.fileSize), 12, bubbleHintColor, this);
    _size->setObjectName(QStringLiteral("FileSize"));
    col->addWidget(title);
    col->addWidget(_size);
    row->addLayout(col, 1);
    // The download starts in the next turn: a thread that opens with several files shows its rows
    // before their requests are made.
    if (autoDownload() && _message.isFile && _message.downloaded != true)
        QTimer::singleShot(0, this, [this] {
            auto go = download();
            Q_UNUSED(go);
        });
}

// The flag goes down before the queue is told, because the test that download() handed over with
// its request reads that flag.
MessageFileRow::~MessageFileRow() {
    *_alive = false;
    // Its waiting download, unless another view still wants the file, starts no more.
    ChatDownloadQueue::shared().cancelUnused();
}

QCoro::Task<> MessageFileRow::download() {
    if (_downloading || !_message.isFile || _message.downloaded == true) co_return;
    showDownloading(true);
    // The coroutine may outlive the row. It holds a weak pointer to the flag, and after the wait
    // it touches no member until the flag has been checked.
    std::weak_ptr<bool> alive = _alive;
    auto job = downloadFile(_message, [alive] { return alive.lock() && *alive.lock(); });
    const bool ok = co_await std::move(job);
    if (!alive.lock() || !*alive.lock()) co_return;
    showDownloading(false);
    if (ok) {
        _message.downloaded = true;
        if (_onDownloaded) _onDownloaded();
    }
}

void MessageFileRow::showDownloading(bool downloading) {
    _downloading = downloading;
    _badge->setVisible(!downloading);
    _progress->setVisible(downloading);
}

QCoro::Task<> MessageFileRow::open() {
    if (!_message.isFile) co_return;
    // A file found on disk counts even if the message doesn't say it was downloaded. Otherwise the
    // click just fetches the file, and it takes another click to open it.
    if (_message.downloaded != true && !fileExists(_message)) {
        auto job = download();
        co_await std::move(job);
        co_return;
    }
    auto opening = openReceived(this, localPath(_message));
    co_await std::move(opening);
}

void MessageFileRow::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    auto go = open();
    Q_UNUSED(go);
}

// ---- the text ----

MessageText::MessageText(const QString &markup, bool mayTick, QWidget *parent)
    : QWidget(parent), _doc(new QTextDocument(this)), _markup(shownPart(markup)), _full(markup), _ink(inkColor()),
      _mayTick(mayTick) {
    // _full keeps the whole message and _markup the part laid out now; the two differ for a long
    // message, and then the button to show more is made. _ink remembers the colour the document
    // was filled with, so painting can notice a change of look.
    setObjectName(QStringLiteral("MessageText"));
    fillDocument(*_doc, _markup);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setMouseTracking(true);
    if (_markup.size() < _full.size()) {
        _more = new QPushButton(kit::loc(QStringLiteral("md_show_more")), this);
        _more->setObjectName(QStringLiteral("MessageShowMore"));
        _more->setFlat(true);
        _more->setCursor(Qt::PointingHandCursor);
        _more->setFont(kit::kitFont(14, 500));
        _more->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; color: %1; }")
                                     .arg(kit::role(AppColorRole::textPrimaryOrange500, QColor(0xF28C28)).name()));
        connect(_more, &QPushButton::clicked, this, &MessageText::showMore);
    }
}

MessageText::~MessageText() = default;

QString MessageText::shownPart(const QString &markup, qsizetype chars, int lines) {
    // Keeps a prefix of the source, as long as the budget in characters and lines allows. When
    // that is everything, the same string is returned uncut.
    const qsizetype end = layout_budget::startLength(markup, chars, lines);
    return end == markup.size() ? markup : markup.left(end);
}

void MessageText::showMore() {
    if (!_more) return;
    // Each press multiplies both limits by kMoreStep. std::min makes them land exactly on the
    // maximum, which the equality tests below depend on; once either is reached the button goes,
    // even if some text remains hidden.
    _shownChars = std::min(_shownChars * kMoreStep, kMaxShownChars);
    _shownLines = std::min(_shownLines * kMoreStep, kMaxShownLines);
    _markup = shownPart(_full, _shownChars, _shownLines);
    _doc->clear();
    fillDocument(*_doc, _markup);
    if (!isCut() || _shownChars == kMaxShownChars || _shownLines == kMaxShownLines) {
        // The button's own clicked signal is still being delivered, so it can't be deleted on the
        // spot.
        _more->deleteLater();
        _more = nullptr;
    }
    forgetMeasures();
    updateGeometry();
    // Each ancestor is told, as the bubble and the containers around it must all make room for the
    // text's new height.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) w->updateGeometry();
    update();
}

int MessageText::extraHeight() const { return _more ? kMoreHeight : 0; }

QString MessageText::plainText() const { return _doc->toPlainText().remove(QChar(kRunBreak)); }

int MessageText::measure(const QString &markup, int width) {
    // Gives the height a message would take, without making a widget. It must follow the same
    // steps as heightForWidth(): the same starting cut, the same filling, and the button's height
    // added when the text is cut.
    QTextDocument doc;
    const QString shown = shownPart(markup);
    fillDocument(doc, shown);
    doc.setTextWidth(width);
    return int(std::ceil(doc.size().height())) + (shown.size() < markup.size() ? kMoreHeight : 0);
}

void MessageText::layOutAt(qreal width) const {
    // One document serves measuring, painting and hit tests, and a size question may have left it
    // at another width. So each of them calls this first; when the width is already right, no
    // layout is done.
    if (_doc->textWidth() != width) _doc->setTextWidth(width);
}

void MessageText::forgetMeasures() const {
    // -1 stands for not measured. This must be called after the document's content changes, or old
    // heights would be given for the new text.
    _idealWidth = -1;
    _heightAt.clear();
}

QSize MessageText::sizeHint() const {
    if (_idealWidth < 0) {
        // A text width of -1 turns wrapping off, so idealWidth() is the width of the longest line.
        // With _maxWidth at 400, a 150 px text hints at 150 and one of 900 at 400, and the height
        // is then measured at that width.
        layOutAt(-1);
        _idealWidth = int(std::ceil(_doc->idealWidth()));
    }
    const int w = std::min(_maxWidth, std::max(_idealWidth, _more ? _more->sizeHint().width() : 8));
    return QSize(w, heightForWidth(w));
}

int MessageText::heightForWidth(int width) const {
    if (const auto known = _heightAt.constFind(width); known != _heightAt.cend()) return *known;
    layOutAt(width);
    const int height = int(std::ceil(_doc->size().height())) + extraHeight();
    if (_heightAt.size() >= 16) _heightAt.clear(); // a window dragged through many widths
    _heightAt.insert(width, height);
    return height;
}

void MessageText::resizeEvent(QResizeEvent *) {
    layOutAt(width());
    if (_more) _more->setGeometry(0, height() - kMoreHeight, width(), kMoreHeight);
}

void MessageText::paintEvent(QPaintEvent *) {
    // The look changed since the text was laid out: it takes the new text colour (and the new
    // text size's measures).
    if (const QColor ink = inkColor(); ink != _ink) {
        _ink = ink;
        _doc->clear();
        fillDocument(*_doc, _markup);
        forgetMeasures();
    }
    QPainter p(this);
    layOutAt(width());
    _doc->drawContents(&p);
}

void MessageText::mouseReleaseEvent(QMouseEvent *e) {
    layOutAt(width());
    const int pos = _doc->documentLayout()->hitTest(e->position(), Qt::FuzzyHit);
    if (pos < 0) return QWidget::mouseReleaseEvent(e);
    QTextCursor c(_doc);
    c.setPosition(pos);
    // charFormat() describes the character before the cursor, so the cursor first steps over the
    // one that was hit.
    c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const QTextCharFormat f = c.charFormat();
    if (f.hasProperty(kCheckboxProperty)) {
        // Sends the state the box should get, not the one it has; the document itself isn't
        // changed here. The return also applies where ticking isn't allowed, so a box inside a
        // link doesn't open it.
        if (_mayTick) Q_EMIT checkboxTapped(f.intProperty(kCheckboxProperty), !f.boolProperty(kCheckedProperty));
        return;
    }
    const QString href = _doc->documentLayout()->anchorAt(e->position());
    if (!href.isEmpty() && LinkPolicy::isOpenable(href))
        QDesktopServices::openUrl(QUrl(LinkPolicy::openableForm(href)));
}

// ---- the bubble ----

MessageWidget::MessageWidget(MessageElement message, std::optional<MessageElement> quote,
                             QList<MessageElement> audioMessages, double maxWidth, BubbleActions actions,
                             QWidget *parent)
    : QWidget(parent), _message(std::move(message)), _quoteMessage(std::move(quote)), _audio(std::move(audioMessages)),
      _maxWidth(maxWidth), _actions(std::move(actions)) {
    setObjectName(QStringLiteral("MessageWidget"));
    _type = messageType(_message);
    // A file that arrived while the thread was open is on disk before the holder's message says
    // so: a row built again from that message shows it as it is.
    if (_message.isFile && _message.downloaded != true && fileExists(_message)) _message.downloaded = true;
    _downloaded = _message.downloaded.value_or(false);
    _longPress = new QTimer(this);
    _longPress->setSingleShot(true);
    _longPress->setInterval(500);
    // Holding the button for half a second opens the menu at the place of the press, even if the
    // pointer has moved since.
    connect(_longPress, &QTimer::timeout, this, [this] { openMenu(mapToGlobal(_pressPos)); });
    build();
}

// Pending menu answers and saves hold a weak reference to this flag and stop when they find it
// cleared.
MessageWidget::~MessageWidget() { *_alive = false; }

double MessageWidget::widthLimit() const {
    const QWidget *top = window();
    // A bubble with no parent is its own window and counts as landscape. With _maxWidth at 400 the
    // limit is 291.2 px in an upright window and 340 in a wide one.
    const bool portrait = top && top != this && top->height() > top->width();
    return portrait ? 0.7 * (_maxWidth + 16) : 0.85 * _maxWidth;
}

bool MessageWidget::isSender() const { return _message.isMyMessage(env().login); }

void MessageWidget::markDownloaded() {
    // The file row and a save can both report the same download, so later reports do nothing. The
    // rebuild swaps the file row for the picture, video or player.
    if (_downloaded) return;
    _downloaded = true;
    _message.downloaded = true;
    build();
    updateGeometry();
    if (parentWidget())
        QMetaObject::invokeMethod(
                parentWidget(),
                [p = QPointer<QWidget>(parentWidget())] {
                    if (p) p->updateGeometry();
                },
                Qt::QueuedConnection);
}

QWidget *MessageWidget::buildBody() {
    // Both must hold: a message may be marked as downloaded while its file is no longer on the
    // disk, and then the file row is shown.
    const bool onDisk = _downloaded && fileExists(_message);
    // The report comes from the file row's own coroutine, and markDownloaded() replaces that row.
    // Waiting for the next turn lets the row finish first.
    auto downloaded = [this] { QTimer::singleShot(0, this, [this] { markDownloaded(); }); };
    switch (_type) {
    case MessageType::text: {
        auto *t = new MessageText(_message.msg.value_or(QString()), isSender(), _frame);
        t->setMaxWidth(int(widthLimit()) - 32);
        connect(t, &MessageText::checkboxTapped, this, [this](int offset, bool checked) {
            if (_actions.checkboxTap && isSender()) _actions.checkboxTap(_message, offset, checked);
        });
        return t;
    }
    case MessageType::image:
        // A picture still being prepared has no file yet: its frame shows the photo icon.
        if (localPath(_message).isEmpty()) {
            auto *ph = new ImageBody(_message, isSender(), {}, _frame);
            ph->setObjectName(QStringLiteral("MessageImagePlaceholder"));
            return ph;
        }
        if (onDisk)
            return new ImageBody(
                    _message, isSender(),
                    [this] {
                        if (_actions.openGallery) _actions.openGallery(_message);
                    },
                    _frame);
        return new MessageFileRow(_message, downloaded, _frame);
    case MessageType::video:
        if (onDisk && _message.isFile)
            return new VideoBody(
                    _message, isSender(), int(widthLimit()) + 32,
                    [this] {
                        if (_actions.openGallery) _actions.openGallery(_message);
                    },
                    _frame);
        return new MessageFileRow(_message, downloaded, _frame);
    case MessageType::voice:
        if (onDisk) {
            auto *audio = new MessageAudio(_message, _audio, _frame);
            connect(audio, &MessageAudio::transcriptionRequested, this, [this] {
                if (_actions.getAudioText) _actions.getAudioText(_message);
            });
            connect(audio, &MessageAudio::transcriptionToggled, this, [this](bool shown) {
                if (_actions.audioTextUnwrapped) _actions.audioTextUnwrapped(_message, shown);
            });
            return audio;
        }
        return new MessageFileRow(_message, downloaded, _frame);
    // A plain file stays a row after its download, so no callback is given and the bubble isn't
    // rebuilt.
    case MessageType::file: return new MessageFileRow(_message, {}, _frame);
    }
    // Reached if the type matches none of the cases; build() needs a body in any event, because it
    // installs a filter on it.
    return new QWidget(_frame);
}

QWidget *MessageWidget::buildFooter(bool withTime) {
    auto *footer = new QWidget(_frame);
    footer->setObjectName(QStringLiteral("MessageFooter"));
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addStretch(1);
    _chips = nullptr;
    if (!_message.emojiData.emoticons.empty()) {
        _chips = new ReactionChips(
                _message.emojiData,
                [this](const QString &e) {
                    if (_actions.toggleEmoji && !_actions.readOnly) _actions.toggleEmoji(_message, e);
                },
                footer);
        row->addWidget(_chips);
    }
    if (_message.isFile && _message.isLoaded != true) {
        // A turning 10 px circle while the file is on its way up.
        auto *spin = new kit::ProgressCircle(10, 1, kit::role(AppColorRole::audioControlForeground, kit::hintColor()),
                                             footer);
        spin->setObjectName(QStringLiteral("MessageUploading"));
        row->addWidget(spin, 0, Qt::AlignVCenter);
    }
    _time = nullptr;
    if (withTime) {
        _time = smallLabel(clockText(_message.createTime), 12, bubbleHintColor, footer);
        _time->setObjectName(QStringLiteral("MessageTime"));
        row->addWidget(_time, 0, Qt::AlignBottom);
    }
    return footer;
}

void MessageWidget::build() {
    // Runs again after a download. The old layout goes at once, since a widget holds one at a
    // time; the old frame is deleted later because an event from one of its children may still be
    // running. Pointers into it are cleared now, so the event filter no longer matches the old
    // parts.
    delete layout();
    if (_frame) _frame->deleteLater();
    _quote = _body = _chips = nullptr;
    _time = nullptr;
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 0);
    outer->setSpacing(0);
    _frame = new QWidget(this);
    _frame->setObjectName(QStringLiteral("MessageFrame"));
    _frame->installEventFilter(this);
    auto *col = new QVBoxLayout(_frame);
    col->setSpacing(4);
    if (isSender()) outer->addStretch(1);
    outer->addWidget(_frame, 0);
    if (!isSender()) outer->addStretch(1);
    // A deleted message gets its icon and line and ends here, with no quote, body or footer. _body
    // stays null, and openMenu() refuses such messages too.
    if (_message.deleted == true) {
        col->setContentsMargins(22, 4, 24, 4);
        auto *row = new QHBoxLayout();
        row->setSpacing(10);
        auto *icon = new kit::SvgIcon(QStringLiteral("assets/icons/delete.svg"), QSize(24, 24), _frame);
        icon->setTintRole(AppColorRole::secondaryIcon);
        row->addWidget(icon);
        auto *text = smallLabel(kit::loc(QStringLiteral("chat_message_deleted")), 16,
                                bubbleRole(AppColorRole::secondaryText, bubbleHintColor), _frame);
        text->setObjectName(QStringLiteral("MessageDeleted"));
        row->addWidget(text);
        col->addLayout(row);
        _frame->setMaximumWidth(int(widthLimit()));
        return;
    }
    // Tells whether the body will be the media itself rather than a file row; the margins depend
    // on it, so it must agree with buildBody(). Without a path the answer is yes for an image,
    // which then shows its placeholder.
    const bool media = _message.path && !_message.path->isEmpty() ? (_downloaded && fileExists(_message))
                                                                  : _type == MessageType::image;
    _wideVideo = _type == MessageType::video && _message.isFile && media;
    _imageInsets = _type == MessageType::image && media;
    // Ten pixels are kept free for the tail that paintEvent() draws, on the right for the user's
    // own bubbles and on the left for others. A text gets side margins of 16 and 26 when own, 26
    // and 16 otherwise.
    const int side = isSender() ? 0 : 10; // the tail's side
    if (_imageInsets) col->setContentsMargins(4 + side, 4, 14 - side + (isSender() ? 10 : 0), 0);
    else if (_wideVideo) col->setContentsMargins(0, 0, 0, 0); // the video places itself
    else col->setContentsMargins(16 + side, 8, 16 + (isSender() ? 10 : 0), 8);
    if (_quoteMessage && _quoteMessage->deleted != true) {
        const QString uid = _quoteMessage->uid;
        _quote = new QuotePanel(
                *_quoteMessage,
                [this, uid] {
                    if (_actions.quoteTap) _actions.quoteTap(uid);
                },
                int(widthLimit()) - 32, _frame);
        col->addWidget(_quote);
    }
    _body = buildBody();
    // A press on the body starts the hold that opens the menu; the body takes the release.
    _body->installEventFilter(this);
    col->addWidget(_body, 0, Qt::AlignLeft);
    // Texts, files and media not yet downloaded have their time in the footer; downloaded media
    // show it in their own body. So a downloaded picture with reactions gets a footer with chips
    // and no time, and without reactions it gets none.
    const bool timeInFooter = _type == MessageType::text || _type == MessageType::file || (!_downloaded && !_wideVideo);
    if (timeInFooter || !_message.emojiData.emoticons.empty()) col->addWidget(buildFooter(timeInFooter));
    // The extra 32 matches the width given to the video body in buildBody().
    _frame->setMaximumWidth(int(_wideVideo ? widthLimit() + 32 : widthLimit()));
}

QRect MessageWidget::frameRect() const { return _frame ? _frame->geometry() : QRect(); }

QSize MessageWidget::sizeHint() const { return QSize(int(_maxWidth), heightForWidth(int(_maxWidth))); }

int MessageWidget::heightForWidth(int w) const {
    if (!layout()) return 40;
    // Pictures, files and deleted rows have fixed heights: a layout without height-for-width
    // answers -1 (plus its margins) there, which would collapse the bubble.
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w) : layout()->totalSizeHint().height();
}

void MessageWidget::paintEvent(QPaintEvent *) {
    if (!_frame) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF f = frameRect();
    const QColor fill = isSender() ? kit::role(AppColorRole::selectedPickerBackground, QColor(0xFFEBDE))
                                   : kit::role(AppColorRole::recessedBackground, QColor(0xF2F2F7));
    QPainterPath body;
    QPainterPath tail;
    if (isSender()) {
        const QRectF r(f.left(), f.top(), f.width() - 10, f.height());
        body.addRoundedRect(r, 6, 6);
        // The small square fills in the round corner next to the tail. simplified() merges the
        // overlap, which the default odd-even rule would leave as a hole.
        body.addRect(QRectF(r.right() - 6, r.top(), 6, 6)); // the square top-right corner
        tail.moveTo(r.right(), f.top());
        tail.lineTo(r.right(), f.top() + 10);
        tail.lineTo(f.right() + 1, f.top());
        tail.closeSubpath();
    } else {
        const QRectF r(f.left() + 10, f.top(), f.width() - 10, f.height());
        body.addRoundedRect(r, 6, 6);
        body.addRect(QRectF(r.left(), r.top(), 6, 6));
        tail.moveTo(r.left(), f.top());
        tail.lineTo(r.left(), f.top() + 10);
        tail.lineTo(f.left(), f.top());
        tail.closeSubpath();
    }
    p.fillPath(body.simplified(), fill);
    p.fillPath(tail, fill);
}

bool MessageWidget::eventFilter(QObject *watched, QEvent *event) {
    // The press travels up to this widget, but the release stays with the body, so
    // mouseReleaseEvent() wouldn't stop the timer and a plain click would open the menu.
    if (watched == _body && event->type() == QEvent::MouseButtonRelease) _longPress->stop();
    if (watched == _frame && event->type() == QEvent::MouseButtonDblClick) {
        openMenu(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        // Taken here, so mouseDoubleClickEvent() doesn't open a second menu for the same click.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MessageWidget::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && frameRect().contains(e->pos())) {
        _pressPos = e->pos();
        _longPress->start();
    }
    QWidget::mousePressEvent(e);
}

void MessageWidget::mouseReleaseEvent(QMouseEvent *e) {
    _longPress->stop();
    QWidget::mouseReleaseEvent(e);
}

void MessageWidget::mouseDoubleClickEvent(QMouseEvent *e) {
    _longPress->stop();
    if (frameRect().contains(e->pos())) openMenu(e->globalPosition().toPoint());
}

void MessageWidget::contextMenuEvent(QContextMenuEvent *e) {
    if (frameRect().contains(e->pos()) || _frame->geometry().contains(e->pos())) openMenu(e->globalPos());
}

bool MessageWidget::canSetAsCover() const {
    if (!_actions.canSetCover || !_actions.setAsCover || !_message.isFile || _message.deleted == true) return false;
    if (_message.uid.isEmpty() || _message.fileUid.value_or(QString()).isEmpty()) return false;
    const QString ext = lowerExtension(_message.fileName.value_or(QString()));
    if (ext != QLatin1String("jpg") && ext != QLatin1String("jpeg") && ext != QLatin1String("png")) return false;
    return _message.downloaded == true && fileExists(_message);
}

void MessageWidget::openMenu(QPoint globalPos) {
    if (_message.deleted == true) return;
    if (QWidget *w = QApplication::focusWidget()) w->clearFocus();
    std::weak_ptr<bool> alive = _alive;
    const QPoint local = window()->mapFromGlobal(globalPos);
    MessageMenu::show(this, local).then([this, alive](const QVariant &v) {
        // The bubble can be destroyed while the menu is open, so the flag is checked before any
        // member is used. An invalid value means the menu closed with no action for the bubble to
        // take.
        if (!alive.lock() || !*alive.lock() || !v.isValid()) return;
        // The numbers are the MenuAction values: 1 reply, 2 copy, 3 edit, 4 cover, 5 delete, 6
        // download.
        switch (v.toInt()) {
        case 1:
            if (_actions.reply) _actions.reply(_message);
            break;
        case 2: QGuiApplication::clipboard()->setText(_message.msg.value_or(QString())); break;
        case 3:
            if (_actions.edit) _actions.edit(_message);
            break;
        case 4:
            // Checked again, because the file may have gone while the menu was open.
            if (canSetAsCover()) _actions.setAsCover(_message);
            break;
        case 5:
            if (_actions.remove) _actions.remove(_message);
            break;
        case 6: saveAttachment(); break;
        default: break;
        }
    });
}

void MessageWidget::saveAttachment() {
    auto job = runSave();
    Q_UNUSED(job);
}

QCoro::Task<> MessageWidget::runSave() {
    if (_saving) co_return;
    _saving = true;
    std::weak_ptr<bool> alive = _alive;
    const auto living = [&] { return alive.lock() && *alive.lock(); };
    const QString uid = _message.uid;
    bool failed = false;
    // Failures of the steps below are thrown to one place, so the user gets a single message after
    // the block, and none if the bubble has gone.
    try {
        const QString path = localPath(_message);
        if (path.isEmpty()) throw std::runtime_error("Missing attachment path");
        auto fetch = downloadFile(_message,
                                  [alive, this, uid] { return alive.lock() && *alive.lock() && _message.uid == uid; });
        const bool ok = co_await std::move(fetch);
        if (!living()) co_return;
        if (!ok || !QFileInfo(path).isFile()) throw std::runtime_error("Missing downloaded attachment");
        if (!_downloaded) QTimer::singleShot(0, this, [this] { markDownloaded(); });
        // fileName() drops any folders, so a/b/report.pdf is suggested as report.pdf; without a
        // name in the message, the local file's name is used.
        const QString suggested =
                QFileInfo(_message.fileName.value_or(QString()).isEmpty() ? path : *_message.fileName).fileName();
        const QString target = env().saveFileName ? env().saveFileName(this, suggested) : QString();
        // A file dialog can run its own event loop, in which the bubble may be destroyed. An empty
        // target means no place was chosen, and ends the save without any message.
        if (!living()) co_return;
        if (!target.isEmpty()) {
            if (!copyInto(path, target)) throw std::runtime_error("Could not write the copy");
            kit::CustomOverlaySnackbar::showSuccess(this, kit::loc(QStringLiteral("chat_file_saved")));
        }
    } catch (const std::exception &) {
        failed = true;
    }
    // _saving belongs to the bubble, so it is reset after the check that the bubble is still
    // there.
    if (!living()) co_return;
    if (failed) kit::CustomOverlaySnackbar::showError(this, kit::loc(QStringLiteral("chat_file_not_saved")));
    _saving = false;
}

// ---- the reply/edit banner ----

TopMessage::TopMessage(std::function<void()> onClose, std::optional<MessageElement> reply,
                       std::optional<MessageElement> edit, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("TopMessage"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 5, 10, 5);
    auto *col = new QVBoxLayout();
    col->setSpacing(2);
    _header = smallLabel(reply ? authorName(*reply, env().login) : kit::loc(QStringLiteral("chat_editing")), 12,
                         bubbleRole(AppColorRole::textPrimaryOrange500, [] { return QColor(0xFF4C00); }), this, 600);
    _header->setObjectName(QStringLiteral("TopMessageHeader"));
    const MessageElement shown = reply ? *reply : edit.value_or(MessageElement{});
    _line = smallLabel(QString(), 14, bubbleRole(AppColorRole::secondaryText, bubbleHintColor), this);
    _line->setObjectName(QStringLiteral("TopMessageText"));
    // The full texts are kept apart from the labels, which hold shortened versions. Without them,
    // a banner that was once narrow couldn't show the whole line again.
    _headerText = _header->text();
    _lineText = messageText(shown).simplified().left(2000);
    // Both lines take the banner's width, whatever the text: cut with an ellipsis.
    _header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // 420 px is a first guess; resizeEvent() measures again when the banner gets its real width.
    _line->setText(QFontMetrics(_line->font()).elidedText(_lineText, Qt::ElideRight, 420));
    col->addWidget(_header);
    col->addWidget(_line);
    row->addLayout(col, 1);
    auto *close = new kit::IconButton(QStringLiteral("assets/icons/x.svg"), 24, QSize(28, 28), this);
    close->setObjectName(QStringLiteral("TopMessageClose"));
    connect(close, &QAbstractButton::clicked, this, [onClose] {
        if (onClose) onClose();
    });
    row->addWidget(close, 0, Qt::AlignTop);
    setFixedHeight(20 + 34);
}

// Returns the text as shown, so it may end in an ellipsis.
QString TopMessage::header() const { return _header->text(); }
QString TopMessage::line() const { return _line->text(); }

void TopMessage::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    elide();
}

void TopMessage::elide() {
    // Both labels stand in the same column with the same size policy, so the line's width serves
    // for the header too.
    const int room = std::max(20, _line->width());
    _header->setText(QFontMetrics(_header->font()).elidedText(_headerText, Qt::ElideRight, room));
    _line->setText(QFontMetrics(_line->font()).elidedText(_lineText, Qt::ElideRight, room));
}

void TopMessage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect(), 8, 8);
    p.fillPath(path, kit::role(AppColorRole::topMessageBackground, QColor(0xF5F5F5)));
    p.fillRect(QRect(0, 0, 6, height()), kit::role(AppColorRole::backgroundPrimaryOrange500, QColor(0xFF9500)));
}

} // namespace vel::discussion
