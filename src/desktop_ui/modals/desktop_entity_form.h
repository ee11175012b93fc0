#pragma once

// The form kit of the desktop dialogs that create or edit a named entity (a colour marker, a
// tag, a project, an employee, a department): a 480-wide frame with a header (close, title,
// "Save"), a name field shown as text until it is clicked, and rows of settings (switches, a
// colour with a palette popover, plain action rows). It holds no entity state: values come from
// the caller and every change goes back through callbacks.

#include "screens/widgets/kit/completer.h"

#include <QColor>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QStackedLayout;

namespace vel::kit {

class BaseSwitch;

// An SVG icon size x size, tinted with color (foregroundIcon without one).
QWidget *desktopFormIcon(const QString &asset, std::optional<QColor> color = {}, int size = 24,
                         QWidget *parent = nullptr);

// The 80 colours of the palette, "#" and six upper-case digits, eight a row.
const QStringList &desktopFormColors();
// Whether the check mark on a swatch is black (luminance at least 0.5) rather than white.
bool paletteCheckIsBlack(const QColor &color);
// A colour text as the palette compares it: upper case, its first "#" removed.
QString normalizedPaletteColor(const QString &color);

class DesktopEntityFormHeader : public QWidget {
    Q_OBJECT
public:
    DesktopEntityFormHeader(const QString &title, std::function<void()> onSave, QWidget *parent = nullptr);
    QWidget *saveButton() const { return _save; }
    QWidget *closeButton() const { return _close; }

private:
    QWidget *_save;
    QWidget *_close;
};

// The frame: header, 12, the name field, 8, the rows; the content scrolls inside 20 / 16 padding.
class DesktopEntityForm : public QWidget {
    Q_OBJECT
public:
    DesktopEntityForm(const QString &title, std::function<void()> onSave, QWidget *nameField,
                      std::vector<QWidget *> rows, QWidget *parent = nullptr);
    DesktopEntityFormHeader *header() const { return _header; }
    static constexpr double kWidth = 480;
    // As high as the whole content (the frame scrolls it when the window is lower).
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    DesktopEntityFormHeader *_header;
    QWidget *_content;
};

// Opens a form (the factory builds a DesktopEntityForm) as a modal dialog 480 wide, 24 from
// the window edges; the result is what the dialog was closed with.
Completer<QVariant> showDesktopEntityForm(QWidget *context, std::function<QWidget *(QWidget *parent)> form);

// A clickable row, at least 44 high, with a subtleDivider line at the bottom: a 32-wide box with
// the leading view, 8, the label, 8, the trailing view.
class DesktopFormRow : public QWidget {
    Q_OBJECT
public:
    DesktopFormRow(QWidget *leading, const QString &label, QWidget *trailing = nullptr,
                   std::function<void()> onTap = {}, QWidget *parent = nullptr);
    QLabel *labelView() const { return _label; }
    QWidget *leadingView() const { return _leading; }
    QWidget *trailingView() const { return _trailing; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;

private:
    QWidget *_leading;
    QLabel *_label;
    QWidget *_trailing;
    std::function<void()> _onTap;
};

// A row with an icon and a switch; a click anywhere on the row asks for the other value.
class DesktopFormSwitch : public DesktopFormRow {
    Q_OBJECT
public:
    DesktopFormSwitch(const QString &iconAsset, const QString &label, bool value, std::function<void(bool)> onChanged,
                      QWidget *parent = nullptr);
    BaseSwitch *switchView() const;
};

// The colour row: a 32 x 32 swatch of the colour (or the colours icon while none is set), the
// label, and edit and delete buttons while a colour is set. A click picks from the palette.
class DesktopFormColor : public DesktopFormRow {
    Q_OBJECT
public:
    DesktopFormColor(const QString &emptyLabel, const QString &label, std::optional<QString> color,
                     std::function<void(QString)> onChanged, std::function<void()> onClear, QWidget *parent = nullptr);
    bool hasColor() const { return _color && !_color->isEmpty(); }
    void pick();

private:
    std::optional<QString> _color;
    std::function<void(QString)> _onChanged;
};

// The palette popover's content: 80 swatches wrapping in centred rows; a click closes the
// selector with the swatch's colour text.
class DesktopColorPalette : public QWidget {
    Q_OBJECT
public:
    explicit DesktopColorPalette(std::optional<QString> color, QWidget *parent = nullptr);
    // The swatch of that colour text, or nullptr.
    QWidget *swatch(const QString &hex) const;
    QString selected() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void place(int width);
    std::vector<QWidget *> _swatches;
};

// Opens the palette in the anchored selector below anchor, 300 wide: the chosen colour text, or
// none when it closed without a choice.
Completer<QVariant> showDesktopColorPalette(QWidget *anchor, std::optional<QString> color);

// The name field: shown as text (with an edit icon while hovered) until clicked when an
// existing entity has a name; otherwise an active, focused text field. Once typing it stays so.
class DesktopEditorName : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool isEditing = false;
        QString initialText;
        QString hintText;
        std::function<void(QString)> onChanged;
        std::function<std::optional<QString>(QString)> validator;
    };
    explicit DesktopEditorName(Options options, QWidget *parent = nullptr);
    bool isTyping() const { return _typing; }
    bool isHovered() const { return _hover; }
    QString text() const;
    QLineEdit *field() const { return _field; }
    // What the dialog's save asks: the validator's error, shown under the field; true when none.
    bool validate();
    QString errorText() const;
    void rename();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showError(const std::optional<QString> &error);
    Options _o;
    QLineEdit *_field;
    QWidget *_display;
    QLabel *_name;
    QWidget *_editIcon;
    QLabel *_error;
    QStackedLayout *_stack;
    bool _typing;
    bool _hover = false;
    bool _interacted = false;
};

} // namespace vel::kit
