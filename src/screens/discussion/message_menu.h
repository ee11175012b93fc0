#pragma once

// The message menu (324 x 392 at the pointer): the reaction strip on top and the actions below
// (the reactions count, Reply, Copy, Edit, Download, Set as cover, the voice speed, Delete), or
// the list of everybody's reactions. Also the delete confirmation.

#include "screens/widgets/kit/completer.h"

#include <QPoint>
#include <QVariant>
#include <QWidget>

namespace vel::discussion {

class MessageWidget;

// The action numbers a closed menu answers.
enum MenuAction { menuReply = 1, menuCopy = 2, menuEdit = 3, menuCover = 4, menuDelete = 5, menuDownload = 6 };

class MessageMenu : public QWidget {
    Q_OBJECT
public:
    MessageMenu(MessageWidget *bubble, std::function<void(QVariant)> close, QWidget *parent = nullptr);
    // Opens the menu of a bubble at a point of its window; the chosen action, or invalid.
    static Completer<QVariant> show(MessageWidget *bubble, QPoint windowPos);
    // The titles of the rows shown now (tests).
    QStringList rowTitles() const;
    bool showsReactions() const { return _showReactions; }

private:
    void build();
    MessageWidget *_bubble;
    std::function<void(QVariant)> _close;
    bool _pickerExpanded = false;
    bool _showReactions = false;
};

// The voice speed row: 1×, 1.5×, 2×.
class VoiceSpeedControl : public QWidget {
    Q_OBJECT
public:
    VoiceSpeedControl(double current, bool last, std::function<void(double)> onSelected, QWidget *parent = nullptr);
    bool isLastRow() const { return _last; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool _last = false;
};

// "Delete message" / "Are you sure you want to delete this message?": true only after Delete.
QCoro::Task<bool> confirmDeleteMessage(QWidget *context);

} // namespace vel::discussion
