#pragma once

// The reaction strip at the top of a discussion message's menu: seven favourite reactions and a
// button that unfolds all 80, eight to a row. A click hands the emoji over and leaves the picker
// as it is; once unfolded it stays unfolded.

#include <QStringList>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QScrollArea;

namespace vel::task_details {

// The 80 reactions in grid order (the first seven are the collapsed strip).
const QStringList &reactionEmojis();

class EmojiPicker : public QWidget {
    Q_OBJECT
public:
    EmojiPicker(std::function<void(const QString &)> onSelected, std::function<void(bool)> onUnfold,
                QWidget *parent = nullptr);
    bool isUnfolded() const { return _unfolded; }
    // The emoji buttons shown now, in order.
    QList<QAbstractButton *> emojiButtons() const;
    QAbstractButton *unfoldButton() const { return _unfold; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void unfold();
    QWidget *emojiButton(const QString &emoji, QWidget *parent);

    std::function<void(const QString &)> _onSelected;
    std::function<void(bool)> _onUnfold;
    QWidget *_strip = nullptr;
    QScrollArea *_grid = nullptr;
    QAbstractButton *_unfold = nullptr;
    bool _unfolded = false;
};

} // namespace vel::task_details
