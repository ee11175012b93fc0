#pragma once

// The reaction strip of the message menu: seven favourites and a button that unfolds all 80.

#include <QStringList>
#include <QWidget>
#include <functional>

class QGridLayout;

namespace vel::discussion {

class EmojiPicker : public QWidget {
    Q_OBJECT
public:
    EmojiPicker(std::function<void(QString)> onSelected, std::function<void(bool)> onUnfold, QWidget *parent = nullptr);
    static const QStringList &emojis();
    bool unfolded() const { return _unfolded; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void build();
    std::function<void(QString)> _onSelected;
    std::function<void(bool)> _onUnfold;
    bool _unfolded = false;
};

} // namespace vel::discussion
