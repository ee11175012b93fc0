#pragma once

// "Repeat every [- 2 weeks +]": the interval of a repeat series, edited with two step buttons
// and a small number field. What the user types and what is published are kept apart, so
// typing never fights the value coming back from the parent; only whole numbers in 1..maximum
// are published, and each only once.

#include <QString>
#include <QWidget>
#include <functional>

class QLineEdit;
class QLabel;

namespace vel::kit {

class IconButton;

enum class RepeatIntervalUnit { day, week, month };

// The field's rules, apart from its widget.
class RepeatIntervalModel {
public:
    using Publish = std::function<void(int)>;
    RepeatIntervalModel(int value, int maximum, Publish publish);

    QString text() const { return _text; }
    int draft() const { return _draft; }
    bool canDecrease() const { return _value >= 2; }
    bool canIncrease() const { return _value < _maximum; }

    // A step button (+1 / -1): from the published draft, ends editing.
    void step(int delta);
    // Every change of the field's text.
    void input(const QString &text);
    void focusGained() { _beforeEditing = _draft; }
    // The field shows the published draft again.
    void focusLost() { _text = QString::number(_draft); }
    // The parent rebuilt the field.
    void update(int value, int maximum, bool unitChanged, bool hasFocus);

private:
    void publish(int n);
    int _value;
    int _maximum;
    Publish _publish;
    QString _text;
    int _beforeEditing;
    int _draft;
};

// The prefix ("Repeat every", Russian by case and number) and the unit text for a value.
QString repeatIntervalPrefix(RepeatIntervalUnit unit, int value);
QString repeatIntervalUnitText(RepeatIntervalUnit unit, int value);

class DesktopRepeatInterval : public QWidget {
    Q_OBJECT
public:
    DesktopRepeatInterval(int value, int maximum, RepeatIntervalUnit unit, std::function<void(int)> onChanged,
                          QWidget *parent = nullptr);
    // The parent's rebuild with new values.
    void setValues(int value, int maximum, RepeatIntervalUnit unit);
    QLineEdit *field() const { return _field; }
    IconButton *decreaseButton() const { return _minus; }
    IconButton *increaseButton() const { return _plus; }
    QString prefixText() const;
    QString unitText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void refresh();
    bool fitsOneRun(int width) const;
    void placeItems();
    RepeatIntervalModel _model;
    int _value;
    int _maximum;
    RepeatIntervalUnit _unit;
    QLabel *_prefix;
    QLabel *_unitLabel;
    QLineEdit *_field;
    IconButton *_minus;
    IconButton *_plus;
    QWidget *_middle;
    QWidget *_pill;
};

} // namespace vel::kit
