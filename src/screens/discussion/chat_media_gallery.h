#pragma once

// The pictures and videos of a discussion over the whole window: one at a time, Left and Right
// (or the arrows) go through them, the wheel, + and - zoom between 0.5 and 4 times, 0 resets,
// Escape closes. On this desktop "share" is copying the picture to the clipboard and showing the
// file in its folder.

#include "domain/models/elements/message_element.h"

#include <QImage>
#include <QWidget>
#include <memory>

class QLabel;
class QToolButton;

namespace vel {
class ClipPlayer;
}

namespace vel::discussion {

class ChatMediaGallery : public QWidget {
    Q_OBJECT
public:
    ChatMediaGallery(QList<MessageElement> items, int index, QWidget *parent);
    ~ChatMediaGallery() override;
    static ChatMediaGallery *open(QWidget *context, QList<MessageElement> items, int index);

    int index() const { return _index; }
    double zoom() const { return _zoom; }
    const MessageElement &current() const { return _items[_index]; }
    void show(int index);
    void setZoom(double zoom);
    QToolButton *copyButton() const { return _copy; }
    QToolButton *folderButton() const { return _folder; }

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitToParent();
    QList<MessageElement> _items;
    int _index = 0;
    double _zoom = 1;
    QImage _image;
    std::unique_ptr<ClipPlayer> _video;
    QLabel *_caption;
    QToolButton *_close, *_prev, *_next, *_copy, *_folder, *_play;
};

} // namespace vel::discussion
