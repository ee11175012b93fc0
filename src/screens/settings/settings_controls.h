#pragma once

// The row controls the settings screens are made of: a card of rows (SettingsSection), a
// navigation row with an image (SettingsItem), a row carrying a switch or a value
// (SettingsOptionTile), the single-choice list of a picker (SettingsChoicePicker with its
// SettingsChoiceOption rows), and the language picker. Also the small helpers every settings
// screen shares: the page frame, its icons and a settings switch row.

#include "core/theme/app_color_role.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;
class QScrollArea;

namespace vel {
class LanguageCubit;
}

namespace vel::settings {

// The image of a settings asset: the kit's icon when it has one, else our own drawing of it.
// A path that ends neither in ".svg" nor in ".png" draws nothing.
void paintSettingsIcon(QPainter &p, const QRectF &rect, const QString &asset, QSize size, std::optional<QColor> tint);
QPixmap settingsIconPixmap(const QString &asset, QSize size, std::optional<QColor> tint, qreal dpr = 2.0);
class SettingsIcon : public QWidget {
    Q_OBJECT
public:
    SettingsIcon(QString asset, QSize size, std::optional<AppColorRole> tint, QWidget *parent = nullptr);
    void setTintRole(std::optional<AppColorRole> tint) {
        _tint = tint;
        update();
    }
    QString asset() const { return _asset; }
    std::optional<AppColorRole> tintRole() const { return _tint; }
    QSize sizeHint() const override { return _size; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString _asset;
    QSize _size;
    std::optional<AppColorRole> _tint;
};

// A card of rows on the surface colour, corners of 6, a divider indented 48 between rows.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSection(QWidget *parent = nullptr);
    void addRow(QWidget *row);
    int rowCount() const { return _rows; }
    int dividerCount() const { return _rows > 0 ? _rows - 1 : 0; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QVBoxLayout *_column;
    int _rows = 0;
};

// A navigation row: the image, the title over an optional grey subtitle, a trailing view.
class SettingsItem : public QAbstractButton {
    Q_OBJECT
public:
    struct Options {
        QString icon;
        QString title;
        QString subtitle;
        std::function<void()> onTap;
        int verticalPadding = 8;
        int leftPadding = 8;
        int iconSpacing = 8;
        int iconSize = 32;
        bool tintIcon = true;
        bool enabled = true;
        QWidget *trailing = nullptr;
    };
    // The two rows of the settings page.
    static Options large(QString icon, QString title, std::function<void()> onTap);
    static Options compact(QString icon, QString title, std::function<void()> onTap);

    explicit SettingsItem(Options options, QWidget *parent = nullptr);
    QLabel *titleLabel() const { return _title; }
    QLabel *subtitleLabel() const { return _subtitle; }
    bool drawsImage() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Options _o;
    QLabel *_title;
    QLabel *_subtitle = nullptr;
};

// A setting's row: the icon, the title, the trailing control (at most 40 % of the row), and
// the description under the title.
class SettingsOptionTile : public QAbstractButton {
    Q_OBJECT
public:
    SettingsOptionTile(const QString &icon, const QString &title, const QString &description, QWidget *trailing,
                       std::function<void()> onTap, QWidget *parent = nullptr);
    QWidget *trailing() const { return _trailing; }
    QLabel *titleLabel() const { return _title; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QLabel *_title;
    QWidget *_trailing;
};

// A value at the end of a row, in the orange of editable values.
QLabel *settingsValueLabel(const QString &text, QWidget *parent = nullptr);
// The language the settings show as chosen: the stored one when it is one of the interface's,
// else the one the interface is shown in (nothing stored yet, or a platform language it lacks).
QString shownLanguageCode(const QString &selectedLanguage);

// One choice: a check box, the title over a grey subtitle.
class SettingsChoiceOption : public QAbstractButton {
    Q_OBJECT
public:
    SettingsChoiceOption(const QString &title, const QString &subtitle, bool selected, std::function<void()> onTap,
                         QWidget *parent = nullptr);
    bool selected() const { return _selected; }
    QString title() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool _selected;
    QLabel *_title;
};

// The body of a choice sheet: knob and title (unless the picker dialog shows its title), the
// optional description, then the options, scrolling when they do not fit.
class SettingsChoicePicker : public QWidget {
    Q_OBJECT
public:
    SettingsChoicePicker(const QString &title, const QString &description, QList<QWidget *> options,
                         QWidget *parent = nullptr);
    QLabel *titleLabel() const { return _title; }
    QList<SettingsChoiceOption *> options() const;

protected:
    void showEvent(QShowEvent *) override;

private:
    QWidget *_knob;
    QLabel *_title;
};

// Opens the language picker over the window; completes when it closes.
QCoro::Task<> showLanguagePickerDialog(QWidget *context, LanguageCubit &language);

// ---- the frame of a settings screen ---------------------------------------------------------

// A settings screen: as a section of the dialog no title bar, on the primary colour; as a page a
// title bar with the back button, shown only while there is a page under it to go back to. The
// body scrolls.
class SettingsScreenFrame : public QWidget {
    Q_OBJECT
public:
    SettingsScreenFrame(const QString &title, bool isSection, QWidget *parent = nullptr,
                        std::optional<QColor> pageBackground = {});
    QVBoxLayout *body() const { return _body; }
    QWidget *bodyWidget() const { return _bodyWidget; }
    bool isSection() const { return _isSection; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    bool _isSection;
    std::optional<QColor> _background;
    QWidget *_back = nullptr;
    QWidget *_bodyWidget;
    QVBoxLayout *_body;
};

// Where a settings page's list stands: the place a keep still waits to reach, else the shown
// list's (a page that builds its rows again keeps the old ones hidden until they go).
int settingsListPosition(QWidget *page);
// Brings a settings page's list to `value`: at once when its rows are there, else as soon as they
// are (a page reads its settings before it shows its rows, and may build them again meanwhile).
// Scrolling by the user ends the wait.
void keepSettingsListAt(QWidget *page, int value);

// Runs an action from a click: a failure is logged, never thrown out of the handler.
void runGuarded(QCoro::Task<> task, const QString &what);
// Runs a setting's change; when the store refused it, shows "Unknown error, please try again
// later" over context (the holder already shows the stored value again).
void runSettingChange(QWidget *context, QCoro::Task<bool> change, const QString &what);

} // namespace vel::settings
