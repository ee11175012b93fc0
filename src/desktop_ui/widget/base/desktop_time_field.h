#pragma once

// The typed time field of the desktop date and reminder pickers: 44 high with a clock icon; the
// user types a time such as 9:30 or picks a quarter hour from the list under (or above) it.
// Typing never changes the saved value: a time is reported only on commit (Enter, a click on an
// option, a press outside, loss of focus, the clear button), after which the field shows the
// saved value again, which the picker updates in answer.

#include "desktop_ui/widget/base/desktop_time_input.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLineEdit;

namespace vel::kit {

class IconButton;
class SvgIcon;
class TimeOptionsList;

class DesktopTimeField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString saved;                          // the picker's saved time text ("09:30" or empty)
        QString hintText;                       // shown while there is no saved time
        std::function<void(QDateTime)> onValue; // 1 January 2000 at the committed time
        std::function<void()> onDeleteText;     // asked to clear the saved time
        QString startText;                      // a saved text equal to it counts as no value
        std::function<void(bool)> onTimeInputReady;
    };
    explicit DesktopTimeField(Options options, QWidget *parent = nullptr);
    ~DesktopTimeField() override;

    // What the picker does after a report: a new saved text shows at once unless the user types.
    void setSaved(const QString &saved);
    QLineEdit *lineEdit() const { return _edit; }
    const DesktopTimeInput &input() const { return _input; }
    // The options list while it is open, else nullptr.
    TimeOptionsList *optionsList() const { return _list; }
    bool opensUp() const { return _openUp; }
    bool showsClearButton() const;
    QSize sizeHint() const override { return {200, 44}; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void onEdited(const QString &text);
    void onFocusChanged(bool focused);
    void report(const DesktopTimeInput::Commit &c);
    void finish(const DesktopTimeInput::Commit &c);
    void showText();
    void openList();
    void closeList();
    void refreshList();
    void refreshTrailing();
    Options _o;
    DesktopTimeInput _input;
    QLineEdit *_edit;
    SvgIcon *_clock;
    SvgIcon *_chevron;
    IconButton *_clear;
    QPointer<TimeOptionsList> _list;
    bool _openUp = false;
    bool _finishing = false;
};

// The drop-down list of times: 32-high rows, at most five visible, the active row and the row
// under the pointer on hoverBackground; a thin bar shows the position with more than five.
class TimeOptionsList : public QWidget {
    Q_OBJECT
public:
    explicit TimeOptionsList(std::function<void(QString)> onSelected, QWidget *parent = nullptr);
    void setOptions(QStringList options, int initialIndex, std::optional<int> active);
    QStringList options() const { return _options; }
    std::optional<int> activeIndex() const { return _active; }
    double offset() const { return _offset; }
    int firstVisibleRow() const { return int(_offset / DesktopTimeInput::kRowHeight); }
    // The panel's height for that many options: rows (at most 160) and 24 of padding.
    static int panelHeight(int optionCount);
    QRect rowRect(int row) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void leaveEvent(QEvent *) override;
    void wheelEvent(QWheelEvent *) override;

private:
    int rowAt(QPoint p) const;
    double visibleHeight() const;
    double maxOffset() const;
    std::function<void(QString)> _onSelected;
    QStringList _options;
    std::optional<int> _active;
    int _hover = -1;
    double _offset = 0;
};

} // namespace vel::kit
