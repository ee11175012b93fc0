#pragma once

// One message of a discussion drawn as a speech bubble on its author's side: the quote it
// answers, its body by kind (marked-up text, picture, video, voice, file), and a footer with the
// reactions, an upload spinner and the time. A deleted message shows one fixed line and has no
// menu. Right click, double click and a long press open the message menu.

#include "screens/discussion/discussion_format.h"

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QLayout>
#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QTextDocument;
class QTimer;
class QVBoxLayout;

class QPushButton;

namespace vel::discussion {

// Where a bubble's actions go (the thread turns them into its holder's events).
struct BubbleActions {
    std::function<void(const MessageElement &)> reply;
    std::function<void(const MessageElement &)> edit;
    std::function<void(const MessageElement &)> remove;
    std::function<void(const MessageElement &, const QString &)> setEmoji;
    std::function<void(const MessageElement &, const QString &)> toggleEmoji;
    std::function<void(const QString &uid)> quoteTap;
    std::function<void(const MessageElement &, bool)> audioTextUnwrapped;
    std::function<void(const MessageElement &)> getAudioText;
    std::function<void(const MessageElement &)> openGallery;
    std::function<void(const MessageElement &, int offset, bool checked)> checkboxTap;
    std::function<void(const MessageElement &)> setAsCover; // card threads only
    bool canSetCover = false;
    // A board reader: the menu offers nothing that writes.
    bool readOnly = false;
};

// The marked-up text of a message; a tap on a check item of the user's own message reports its
// source offset and new state, a tap on a safe link opens it.
class MessageText : public QWidget {
    Q_OBJECT
public:
    MessageText(const QString &markup, bool mayTick, QWidget *parent = nullptr);
    ~MessageText() override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // The text as shown (without the invisible breaks that long runs get for the layout).
    QString plainText() const;
    void setMaxWidth(int w) { _maxWidth = w; }
    // Text height of a markup at a width (the thread's measure).
    static int measure(const QString &markup, int width);

    // A long message shows its start, up to this many characters or lines, with "Show more"
    // under it: any team member can send a text that would take seconds to lay out whole (what
    // is costly to lay out counts as many characters: layout_budget.h). Each
    // "Show more" shows four times as much, so no step lays out more than a bounded text at once.
    static constexpr qsizetype kShownChars = 3000;
    static constexpr int kShownLines = 60;
    static constexpr int kMoreStep = 4;
    // The most a bubble shows; past it the button goes (the message menu still copies it whole).
    static constexpr qsizetype kMaxShownChars = 48000;
    static constexpr int kMaxShownLines = 960;
    // The height of the "Show more" line.
    static constexpr int kMoreHeight = 24;
    // The start of a markup that a bubble shows (at most `chars` characters and `lines` lines);
    // all of it when it is short.
    static QString shownPart(const QString &markup, qsizetype chars = kShownChars, int lines = kShownLines);
    bool isCut() const { return _markup.size() < _full.size(); }
    // Shows the next part of a long message.
    void showMore();

Q_SIGNALS:
    void checkboxTapped(int offset, bool checked);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *) override;

private:
    int extraHeight() const;
    // Gives the document this width; a document lays out its whole text again on every width it
    // is given, the same one included, so only a new width is passed on.
    void layOutAt(qreal width) const;
    // The measures taken so far are of a text that changed.
    void forgetMeasures() const;
    QTextDocument *_doc;
    mutable int _idealWidth = -1;
    mutable QHash<int, int> _heightAt; // height by width, of the text as it is shown now
    QString _markup;                   // what is shown: the start of a long message
    QString _full;
    QColor _ink; // the text colour the document was filled with
    bool _mayTick;
    int _maxWidth = 400;
    QPushButton *_more = nullptr;
    qsizetype _shownChars = kShownChars;
    int _shownLines = kShownLines;
};

} // namespace vel::discussion

namespace vel::kit {
class ProgressCircle;
class SvgIcon;
} // namespace vel::kit

namespace vel::discussion {

// A file to fetch or open: its badge (a progress circle while it downloads), name and size. A click on a file not on disk downloads it;
// the next click opens it with the desktop's program.
class MessageFileRow : public QWidget {
    Q_OBJECT
public:
    MessageFileRow(MessageElement m, std::function<void()> onDownloaded, QWidget *parent = nullptr);
    ~MessageFileRow() override;
    QCoro::Task<> download();
    QCoro::Task<> open();
    bool downloading() const { return _downloading; }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    void showDownloading(bool downloading);
    MessageElement _message;
    std::function<void()> _onDownloaded;
    kit::SvgIcon *_badge = nullptr;
    kit::ProgressCircle *_progress = nullptr;
    QLabel *_size = nullptr;
    bool _downloading = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

class MessageWidget : public QWidget {
    Q_OBJECT
public:
    MessageWidget(MessageElement message, std::optional<MessageElement> quote, QList<MessageElement> audioMessages,
                  double maxWidth, BubbleActions actions, QWidget *parent = nullptr);
    ~MessageWidget() override;

    const MessageElement &message() const { return _message; }
    MessageType type() const { return _type; }
    bool isSender() const;
    // The widest a bubble may be for this row width (0.85 of it).
    // The widest a bubble may be: 0.85 of its row's room in a landscape window, 0.7 of the
    // thread's width in a portrait one.
    double widthLimit() const;
    QWidget *quotePanel() const { return _quote; }
    QWidget *body() const { return _body; }
    QLabel *timeLabel() const { return _time; }
    QWidget *reactions() const { return _chips; }
    // Opens the message menu at a global position (nothing on a deleted message).
    void openMenu(QPoint globalPos);
    // The attachment is on disk now: the body shows the media instead of the file row.
    void markDownloaded();
    // Saves a copy of the attachment through the save dialog ("File saved" / "Could not save the file").
    void saveAttachment();
    bool saving() const { return _saving; }
    const BubbleActions &actions() const { return _actions; }
    // Whether the picture may become the card's cover now.
    bool canSetAsCover() const;

    QSize sizeHint() const override;
    // A parent layout asks the bubble's own layout, not heightForWidth(), for the height at a
    // width: pictures, files and deleted rows (fixed heights, no height-for-width) answer through
    // sizeHint() instead, or the bubble collapses.
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    QWidget *buildBody();
    QWidget *buildFooter(bool withTime);
    QCoro::Task<> runSave();
    QRect frameRect() const;

    MessageElement _message;
    std::optional<MessageElement> _quoteMessage;
    QList<MessageElement> _audio;
    double _maxWidth;
    BubbleActions _actions;
    MessageType _type = MessageType::text;
    bool _downloaded = false;
    bool _saving = false;
    bool _wideVideo = false;
    bool _imageInsets = false;
    QWidget *_frame = nullptr;
    QWidget *_quote = nullptr;
    QWidget *_body = nullptr;
    QWidget *_chips = nullptr;
    QLabel *_time = nullptr;
    QTimer *_longPress = nullptr;
    QPoint _pressPos;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The reply or edit banner above the comment input.
class TopMessage : public QWidget {
    Q_OBJECT
public:
    TopMessage(std::function<void()> onClose, std::optional<MessageElement> reply, std::optional<MessageElement> edit,
               QWidget *parent = nullptr);
    QString header() const;
    QString line() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void elide();
    QLabel *_header;
    QLabel *_line;
    QString _headerText, _lineText;
};

} // namespace vel::discussion
