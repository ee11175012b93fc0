#pragma once

// The kit's base controls: the text field with the system's decoration, the wide filled button,
// the inline icon-and-label button whose colours follow a state chosen by its owner, the
// outlined text button, the 51 x 31 switch, the page frame that drops the keyboard focus on a
// press into empty space, the app bar, the search box and the divider. Colours are read from the
// palette when they paint, so a theme change shows on the next repaint.

#include "core/theme/app_color_role.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QLineEdit>
#include <QPointer>
#include <QValidator>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace vel::kit {

// Refuses an edit whose new text is not shorter than the old one, is not empty and consists
// only of white space: a field can neither start with blanks nor be filled by them, while
// deleting down to blanks stays possible.
bool letterWithSpaceAccepts(const QString &oldText, const QString &newText);

class LetterWithSpaceValidator : public QValidator {
public:
    explicit LetterWithSpaceValidator(QLineEdit *field);
    State validate(QString &input, int &pos) const override;

private:
    // The text the field last showed. The field already holds the edited text when it asks, so
    // the old text is kept here.
    QString _shown;
};

// A one-line text field with an outline of the given radius, an optional fill, prefix and
// suffix views, and an error or helper line under it.
class BaseTextField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        double radius = 16;
        QString hintText;
        std::optional<QColor> hintColor; // textFieldHint
        double hintPixelSize = 16;
        QString errorText;
        QString helperText;
        bool filled = false;
        std::optional<QColor> fillColor;          // textFieldBackground
        std::optional<QColor> borderColor;        // textFieldBorder
        std::optional<QColor> focusedBorderColor; // textFieldBorder
        QMargins contentPadding{12, 10, 12, 10};
        std::function<QWidget *(QWidget *parent)> prefix;
        std::function<QWidget *(QWidget *parent)> suffix;
        bool autofocus = false;
        // Without formatters the field refuses blank input (letterWithSpaceAccepts).
        bool noFormatter = false;
        bool ignoreSheetFocusDismissal = true;
        int height = 0; // 0: from the content
        double textPixelSize = 16;
    };
    explicit BaseTextField(Options options, QWidget *parent = nullptr);
    QLineEdit *lineEdit() const { return _edit; }
    QString text() const;
    void setText(const QString &text);
    void setErrorText(const QString &error);
    QString errorText() const { return _o.errorText; }
    const Options &options() const { return _o; }
    // What the field was built to refuse (for the sheet's focus rule).
    bool ignoresSheetFocusDismissal() const { return _o.ignoreSheetFocusDismissal; }

Q_SIGNALS:
    void textChanged(const QString &text);
    void tapped();

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *) override;
    // A new look (light, dark) recolours the text and the line below while the field shows.
    void changeEvent(QEvent *) override;

private:
    void refreshColours();
    Options _o;
    QWidget *_box;
    QLineEdit *_edit;
    QLabel *_below;
    bool _autofocused = false;
};

// A raised button as wide as its parent allows: filledButtonBackground / Foreground, 52 high,
// radius 12. Without an action it is disabled; a disabled button keeps its background only with
// keepBackgroundWhenDisabled.
class BaseAppButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Options {
        std::function<void()> onPressed;
        std::optional<QColor> background;
        std::optional<QColor> foreground;
        double height = 52;
        double radius = 12;
        bool keepBackgroundWhenDisabled = false;
    };
    BaseAppButton(const QString &label, Options options, QWidget *parent = nullptr);
    QColor backgroundColor() const;
    QColor foregroundColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, int(_o.height)}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Options _o;
};

enum class ButtonIconPosition { leading, trailing };
enum class ButtonVisualState { defaultState, hovered, pressed, disabled };

// A plain pressable icon and label, no padding and no minimum size, whose colour follows the
// visual state its owner sets (it does not track hover or press itself).
class BaseInlineButton : public QWidget {
    Q_OBJECT
public:
    static BaseInlineButton *leading(const QString &iconAsset, const QString &label, std::function<void()> onTap = {},
                                     ButtonVisualState state = ButtonVisualState::defaultState,
                                     QWidget *parent = nullptr);
    static BaseInlineButton *trailing(const QString &iconAsset, const QString &label, std::function<void()> onTap = {},
                                      ButtonVisualState state = ButtonVisualState::defaultState,
                                      QWidget *parent = nullptr);
    static BaseInlineButton *text(const QString &label, std::function<void()> onTap = {},
                                  ButtonVisualState state = ButtonVisualState::defaultState, QWidget *parent = nullptr);
    static BaseInlineButton *icon(const QString &iconAsset, std::function<void()> onTap = {},
                                  ButtonVisualState state = ButtonVisualState::defaultState, QWidget *parent = nullptr);

    void setVisualState(ButtonVisualState state) {
        _state = state;
        setCursor(takesTaps() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    ButtonVisualState visualState() const { return _state; }
    bool takesTaps() const { return _state != ButtonVisualState::disabled && bool(_onTap); }
    QColor foreground() const;
    QString label() const { return _label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    BaseInlineButton(QString iconAsset, QString label, ButtonIconPosition position, std::function<void()> onTap,
                     ButtonVisualState state, QWidget *parent);
    QString _icon;
    QString _label;
    ButtonIconPosition _position;
    std::function<void()> _onTap;
    ButtonVisualState _state;
    bool _down = false;
};

// An outlined text button: outlinedButtonBackground, a border of the given colour, radius 6, the
// label 16 semibold centred (after an optional leading icon); the theme's focus colour while
// pressed.
class BaseTextButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Options {
        std::optional<QColor> labelColor;  // outlinedButtonForeground
        std::optional<QColor> borderColor; // outlinedButtonBorder
        QString leadingIcon;
        double radius = 6;
        QMargins padding{16, 10, 16, 10};
        std::function<void()> onPressed;
    };
    BaseTextButton(const QString &label, Options options, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Options _o;
};

// A rounded toggle switch of exactly 51 x 31. It shows the value its owner sets; a click, space or
// Return asks the owner for the other value through onChanged. A screen reader finds a check box
// with the switch's state, named by the view (setAccessibleName) or else by the first text of the
// layout row it sits in.
class BaseSwitch : public QWidget {
    Q_OBJECT
public:
    explicit BaseSwitch(bool value, std::function<void(bool)> onChanged = {}, QWidget *parent = nullptr);
    bool value() const { return _value; }
    void setValue(bool value);
    // A tappable row that holds the switch and is read as one node: the row announces itself as a
    // check box with the switch's state and is the keyboard's stop; the switch takes no focus.
    void speakThrough(QWidget *row);
    void setActiveTrack(std::optional<QColor> c) {
        _active = c;
        update();
    }
    std::function<void(bool)> onChanged;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void nameFromRow();
    bool _value;
    std::optional<QColor> _active;
    QPointer<QWidget> _row;
};

// A toolkit-style app bar: leading view, the title at the start (never centred), actions at the
// end, and an optional bottom view that does not add to the preferred height.
class BaseAppBar : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString title;
        std::optional<QColor> background;
        std::function<QWidget *(QWidget *parent)> leading;
        std::function<QWidget *(QWidget *parent)> bottom;
        std::vector<std::function<QWidget *(QWidget *parent)>> actions;
        std::optional<double> leadingWidth;
        double titleSpacing = 16;
        std::optional<double> toolbarHeight; // 56
    };
    explicit BaseAppBar(Options options, QWidget *parent = nullptr);
    // As high as the toolbar (56 without one), unbounded in width.
    double preferredHeight() const { return _o.toolbarHeight.value_or(56); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Options _o;
};

// A page frame: app bar, body, bottom bar and floating button over a background colour or a
// picture scaled to cover. A press that no control inside takes removes the keyboard focus.
class BaseScaffold : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QWidget *appBar = nullptr;
        QWidget *body = nullptr;
        QWidget *bottomBar = nullptr;
        QWidget *floatingButton = nullptr;
        std::optional<QColor> background;
        QString backgroundImagePath;
    };
    explicit BaseScaffold(Options options, QWidget *parent = nullptr);
    QWidget *body() const { return _o.body; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    Options _o;
    QVBoxLayout *_column;
    QPixmap _image;
    QString _imagePath;
};

// The one-line search field, 44 high: search fill and border of the palette, a radius-6 outline,
// the prefix icon 12 from the start and 4 before the text.
class BaseSearchInput : public BaseTextField {
    Q_OBJECT
public:
    struct SearchOptions {
        QString hintText;
        QString prefixIcon = QStringLiteral("assets/icons/search.svg");
        int prefixIconSize = 20;
        std::optional<QColor> prefixIconColor;
        std::function<QWidget *(QWidget *parent)> trailing;
    };
    explicit BaseSearchInput(SearchOptions options, QWidget *parent = nullptr);
};

// A divider line of height 0 (one device line) in the list divider colour.
class BaseDivider : public QWidget {
    Q_OBJECT
public:
    explicit BaseDivider(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {0, 1}; }

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace vel::kit
