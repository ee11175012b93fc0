#pragma once

// The comment input of a discussion: the reply or edit banner, the attach button, the text field
// (Enter sends the trimmed text, Shift+Enter breaks the line, an input method composing passes
// its keys on) and the record-and-send button. A read-only entry (in the task window under the
// preview) shows the same text and opens the discussion when clicked.

#include "domain/cubit/task_input/task_input_cubit.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QTimer;
class QVariantAnimation;

namespace vel::kit {
class IconButton;
}

namespace vel::discussion {

class TopMessage;

// Clicks, and a press held for 200 ms with its release, told apart.
class CustomGestureDetector : public QObject {
    Q_OBJECT
public:
    CustomGestureDetector(QWidget *target, std::function<void()> onClick, std::function<void()> onLongPressStart,
                          std::function<void()> onLongPressEnd);
    bool longPressing() const { return _long; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> _onClick, _onStart, _onEnd;
    QTimer *_timer;
    bool _pressed = false;
    bool _long = false;
};

// The field: Enter sends, modifiers and composing pass on; a paste goes through the holder.
class ChatTextField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ChatTextField(QWidget *parent = nullptr);
    std::function<bool()> onEnter; // true when the key was taken
    std::function<void()> onPaste; // the holder's paste
    bool composing() const { return !_preedit.isEmpty(); }
    // As tall as its text, one to five lines, within its minimum and maximum height.
    int shownLines() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void insertFromMimeData(const QMimeData *source) override;
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    QString _preedit;
};

// The record button with the running time and the rings; with text it sends the text.
class SoundRecordWidget : public QWidget {
    Q_OBJECT
public:
    SoundRecordWidget(TaskInputCubit &input, std::function<std::optional<MessageElement>()> reply,
                      std::function<std::optional<MessageElement>()> edit, std::function<void()> onSent,
                      QWidget *parent = nullptr);
    ~SoundRecordWidget() override;
    QAbstractButton *button() const;
    QWidget *cancelButton() const { return _cancel; }
    QLabel *timeLabel() const { return _time; }
    // The window is no longer active: a recording in progress stops.
    void cancelForInactive();
    // A click on the recorder's area outside its buttons while nothing records.
    std::function<void()> onAreaClicked;
    // The turn of ring 0, 1 or 2 (radians) and the recording dot's opacity.
    double ringAngle(int ring) const;
    double dotOpacity() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    QCoro::Task<> start(bool locked);
    void apply(const ChatInputState &s);

    TaskInputCubit &_input;
    std::function<std::optional<MessageElement>()> _reply, _edit;
    std::function<void()> _onSent;
    kit::IconButton *_button;
    QWidget *_cancel;
    QLabel *_time;
    QWidget *_dot;
    int _attempt = 0;
    bool _starting = false;
    int _session = 0;
    bool _recording = false;
    qint64 _spinStart = 0;
    QTimer *_spin;
    QVariantAnimation *_blink = nullptr;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Asks the user for files to attach (the paths; none when cancelled).
using PickFiles = std::function<QCoro::Task<QStringList>(QWidget *)>;

class ChatInputWidget : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool readOnly = false;
        bool enableVoice = true;
        std::function<void()> onTap; // a click on a read-only entry
        std::function<void()> onClearSelection;
        PickFiles pickFiles; // the attachment picker
    };
    ChatInputWidget(TaskInputCubit &input, Options options, QWidget *parent = nullptr);
    ~ChatInputWidget() override;

    void setSelection(std::optional<MessageElement> reply, std::optional<MessageElement> edit);
    std::optional<MessageElement> reply() const { return _reply; }
    std::optional<MessageElement> edit() const { return _edit; }
    ChatTextField *field() const { return _field; }
    kit::IconButton *attachButton() const { return _attach; }
    SoundRecordWidget *recorder() const { return _recorder; }
    TopMessage *banner() const { return _banner; }
    void focusField();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    void apply(const ChatInputState &s);
    void sendNow();
    QCoro::Task<> attach();
    QCoro::Task<> paste();

    TaskInputCubit &_input;
    Options _o;
    ChatTextField *_field;
    kit::IconButton *_attach;
    SoundRecordWidget *_recorder = nullptr;
    kit::IconButton *_pause = nullptr;
    TopMessage *_banner = nullptr;
    std::optional<MessageElement> _reply, _edit;
    quint64 _revision = 0;
    bool _applying = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel::discussion
