#pragma once

// The feedback sheet: one to five stars, then a comment of at most 4000 characters, sent through
// the sender the page hands in. A success runs the page's action and asks to be closed; an error
// keeps the stars and the text so the user may press the button again.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

namespace vel::feedback {

enum class FeedbackStatus { init, loading, success, error };

struct FeedbackMessage {
    QString comment;
    QString client;
    int rating = 0;
    QString registrationDate;
    QString email;
    QString name;
};

// Who sends: read when the button is pressed.
struct FeedbackUser {
    QString registrationDate;
    QString email;
    std::optional<QString> name;
    QString versionName;
    QString buildNumber;
};

// Sends one message; `done(true)` once the server took it, `done(false)` otherwise.
using FeedbackSender = std::function<void(const FeedbackMessage &, std::function<void(bool)> done)>;

inline constexpr int maxCommentLength = 4000;

class FeedbackBottomSheet : public QWidget {
    Q_OBJECT
public:
    FeedbackBottomSheet(FeedbackSender sender, std::function<FeedbackUser()> user, std::function<void()> onSent,
                        QWidget *parent = nullptr);

    static QString clientLabel(const QString &versionName, const QString &buildNumber);

    int rating() const { return _rating; }
    void setRating(int rating);
    FeedbackStatus status() const { return _status; }
    QAbstractButton *starButton(int index) const;
    QPlainTextEdit *commentField() const { return _comment; }
    QWidget *commentSection() const { return _section; }
    QLabel *counter() const { return _counter; }
    QAbstractButton *sendButton() const { return _send; }
    bool sendEnabled() const { return _rating > 0 && _status != FeedbackStatus::loading; }
    void send();

Q_SIGNALS:
    void closeRequested();
    void statusChanged(vel::feedback::FeedbackStatus status);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeCounter();
    void rebuildStars();
    void rebuildButton();
    void onCommentChanged();
    void finish(bool ok);

    FeedbackSender _sender;
    std::function<FeedbackUser()> _user;
    std::function<void()> _onSent;
    int _rating = 0;
    FeedbackStatus _status = FeedbackStatus::init;
    QList<QAbstractButton *> _stars;
    QWidget *_section = nullptr;
    QPlainTextEdit *_comment = nullptr;
    QLabel *_counter = nullptr;
    QVBoxLayout *_buttonSlot = nullptr;
    QAbstractButton *_send = nullptr;
};

// Opens the sheet in a dialog over `context`, as tall as its content. On success the dialog
// closes and a success snack bar shows; Esc or the barrier close it and send nothing.
FeedbackBottomSheet *showFeedbackSheet(QWidget *context, FeedbackSender sender, std::function<FeedbackUser()> user,
                                       std::function<void()> onSent);

} // namespace vel::feedback
