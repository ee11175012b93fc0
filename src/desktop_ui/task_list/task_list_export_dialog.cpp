/*
 * Shows a dialog that exports a list of tasks as text, with switches for descriptions and
 * Markdown, a live preview and buttons to copy or share. The two switches are the only changeable
 * state: each toggle rebuilds the preview, and every copy or share builds a new export from their
 * current positions. showTaskListExport() opens the dialog with options that
 * currentTaskListExportOptions() can fill from the app's settings. Copying closes the dialog at
 * once, sharing only after the share call reports success.
 */
#include "desktop_ui/task_list/task_list_export_dialog.h"

#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "core/utils/constants/constants.h"
#include "data/services/settings_service/settings_service.h"
#include "desktop_ui/modals/desktop_dialogs.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vel {

namespace {

// A button of the dialog: icon and label in a rounded box, filled or outlined in orange.
class ExportButton : public QAbstractButton {
public:
    ExportButton(const QString &label, QString icon, bool filled, QWidget *parent)
        : QAbstractButton(parent), _icon(std::move(icon)), _filled(filled) {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(44);
    }
    QSize sizeHint() const override { return {160, 44}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The second argument is the fallback colour, which then also serves as the fallback for
        // the outlined button's text and border.
        const QColor orange = kit::role(AppColorRole::backgroundOrange500, QColor(0xFFFF6B00));
        const QColor fg =
                _filled ? kit::role(AppColorRole::onAccent, Qt::white) : kit::role(AppColorRole::textOrange500, orange);
        p.setPen(_filled ? Qt::NoPen : QPen(kit::role(AppColorRole::borderOrange500, orange), 1));
        p.setBrush(_filled ? orange : Qt::transparent);
        // The half-pixel inset centres the 1 px outline on the edge pixels, so it is neither cut
        // off nor blurred across two.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        const QFont font = kit::kitFont(16, 500);
        const int textWidth = QFontMetrics(font).horizontalAdvance(text());
        // Centres icon, gap and label as one block: at width 160 with a 60 px label the icon
        // starts at (160 - 92) / 2 = 34 and the text at 66.
        const int x = (width() - (24 + 8 + textWidth)) / 2;
        kit::paintIcon(p, QRect(x, (height() - 24) / 2, 24, 24), _icon, QSize(24, 24), fg);
        p.setFont(font);
        p.setPen(fg);
        // The two extra pixels are slack beyond the measured advance, so that the end of the label
        // is not clipped.
        p.drawText(QRect(x + 32, 0, textWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    QString _icon;
    bool _filled;
};

QWidget *optionRow(const QString &icon, const QString &label, ExportSwitch *toggle, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto *i = new kit::SvgIcon(icon, QSize(24, 24), row);
    i->setTintRole(AppColorRole::foregroundIcon);
    h->addWidget(i);
    auto *text = new QLabel(label, row);
    text->setFont(kit::kitFont(16));
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, kit::textColor());
    text->setPalette(pal);
    h->addWidget(text, 1);
    // The dialog creates the switch as its own child; from here the row owns it, and the dialog
    // keeps its pointer only to read and watch it.
    toggle->setParent(row);
    h->addWidget(toggle);
    return row;
}

// Escaping has to come first, or the inserted line breaks would be escaped too: "a<b", a newline
// and "c" become "a&lt;b<br>c". Task text must pass through here before it enters the preview,
// which is rendered as rich text.
QString escaped(const QString &text) { return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")); }

} // namespace

ExportSwitch::ExportSwitch(QWidget *parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Called from a constructor, sizeHint() doesn't reach an override in a subclass.
    setFixedSize(sizeHint());
}

void ExportSwitch::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor track = isChecked() ? kit::role(AppColorRole::controlPrimaryOrange500, QColor(0xFFFF6B00))
                                     : kit::withOpacity(kit::hintColor(), 0.4);
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setBrush(Qt::white);
    // The knob keeps a 2 px margin on each side: in a switch of 44 by 24 it is 20 wide and sits at
    // x = 2 when off and x = 22 when on.
    const double d = height() - 4;
    p.drawEllipse(QRectF(isChecked() ? width() - d - 2 : 2, 2, d, d));
}

DesktopTaskListExportDialog::DesktopTaskListExportDialog(QList<TaskElement> tasks, TaskListExportOptions options,
                                                         QWidget *parent)
    : QWidget(parent), _tasks(std::move(tasks)), _options(std::move(options)) {
    setObjectName(QStringLiteral("DesktopTaskListExportDialog"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 0, 16, 0);
    col->setSpacing(12);
    col->addSpacing(26 - 12);
    auto *title = new QLabel(kit::loc(QStringLiteral("tl_export_title")), this);
    title->setFont(kit::kitFont(20, 600));
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, kit::textColor());
    title->setPalette(pal);
    col->addWidget(title);
    _description = new ExportSwitch(this);
    _description->setObjectName(QStringLiteral("ExportDescription"));
    _markdown = new ExportSwitch(this);
    _markdown->setObjectName(QStringLiteral("ExportMarkdown"));
    col->addWidget(optionRow(QStringLiteral("assets/icons/edit_grey.svg"),
                             kit::loc(QStringLiteral("tl_export_description")), _description, this));
    col->addWidget(optionRow(QStringLiteral("assets/icons/export.svg"), kit::loc(QStringLiteral("tl_export_markdown")),
                             _markdown, this));
    // With no tasks there is no preview at all, so code that uses _preview has to test it first,
    // as refresh() does.
    if (!_tasks.isEmpty()) {
        auto *scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        // Lets the label follow the width of the viewport, so long names wrap and the list scrolls
        // vertically.
        scroll->setWidgetResizable(true);
        scroll->setMaximumHeight(420);
        _preview = new QLabel(scroll);
        _preview->setObjectName(QStringLiteral("ExportPreview"));
        _preview->setWordWrap(true);
        _preview->setTextFormat(Qt::RichText);
        _preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        _preview->setMargin(12);
        _preview->setAutoFillBackground(true);
        QPalette pp = _preview->palette();
        pp.setColor(QPalette::Window, kit::role(AppColorRole::mutedPageBackground, kit::surfaceColor()));
        _preview->setPalette(pp);
        scroll->setWidget(_preview);
        col->addWidget(scroll, 1);
    }
    auto *buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 8, 0, 8);
    buttons->setSpacing(16);
    _copy = new ExportButton(kit::loc(QStringLiteral("tl_export_copy")), QStringLiteral("assets/icons/copy.svg"), false,
                             this);
    _copy->setObjectName(QStringLiteral("ExportCopy"));
    _share = new ExportButton(kit::loc(QStringLiteral("tl_export_share")), QStringLiteral("assets/icons/export.svg"),
                              true, this);
    _share->setObjectName(QStringLiteral("ExportShare"));
    buttons->addWidget(_copy, 1);
    buttons->addWidget(_share, 1);
    // Without a share sheet on this system there is nothing to hand the text to: Copy alone.
    _share->setVisible(bool(_options.share));
    col->addLayout(buttons);
    connect(_description, &QAbstractButton::toggled, this, [this]() { refresh(); });
    connect(_markdown, &QAbstractButton::toggled, this, [this]() { refresh(); });
    connect(_copy, &QAbstractButton::clicked, this, [this]() { copy(); });
    // The task handle is dropped when the click handler ends, but the coroutine carries on, so
    // share() may resume after this dialog is gone.
    connect(_share, &QAbstractButton::clicked, this, [this]() {
        auto job = share();
        Q_UNUSED(job);
    });
    // No switch has been toggled yet, so the preview must be filled once by hand.
    refresh();
}

// Built anew on each call and never cached, so copy, share and the preview's footer follow the
// switches without any update step.
TaskListExport<TaskElement> DesktopTaskListExportDialog::makeExport() const {
    return TaskListExport<TaskElement>(_tasks, _description->isChecked(), _markdown->isChecked());
}

QString DesktopTaskListExportDialog::exportText() const {
    return makeExport().text(_options.interfaceLanguage, _options.languageSetting, _options.sites);
}

// The task lines are put together here and not taken from TaskListExport, which supplies only the
// footer. A change to the exporter's line format therefore doesn't appear in the preview by
// itself.
QString DesktopTaskListExportDialog::previewHtml() const {
    const bool md = _markdown->isChecked();
    const bool desc = _description->isChecked();
    const QString secondary = kit::role(AppColorRole::secondaryForeground, kit::hintColor()).name();
    QString html = QStringLiteral("<div style=\"font-size:16px;color:%1\">")
                           .arg(kit::role(AppColorRole::shareTasksBottomSheetTitleColor, kit::textColor()).name());
    for (int i = 0; i < _tasks.size(); ++i) {
        const TaskElement &t = _tasks[i];
        // The Markdown marks are shown literally: a task "Milk" appears as "- [ ] **Milk**" with
        // the switch on and as a dash and "Milk" with it off.
        html += md ? QStringLiteral("- [ ] **") + escaped(t.name) + QStringLiteral("**")
                   : QStringLiteral("\u2013 ") + escaped(t.name);
        html += QStringLiteral("<br>");
        // An empty description adds no line. The indent uses non-breaking spaces because rich text
        // collapses ordinary ones, and the colour is filled in before the description is appended,
        // so a "%1" typed by a user stays as it is.
        if (desc && !t.description.isEmpty())
            html += QStringLiteral("<i style=\"color:%1\">&nbsp;&nbsp;").arg(secondary) +
                    (md ? QStringLiteral("*") + escaped(t.description) + QStringLiteral("* ")
                        : escaped(t.description)) +
                    QStringLiteral("</i><br>");
        // Leaves an empty line between two tasks but not after the last, where the footer follows
        // directly.
        if (i + 1 < _tasks.size()) html += QStringLiteral("<br>");
    }
    // Both values go into one arg() call, which replaces them in a single pass; with chained calls
    // a "%2" inside the first value would be replaced as well.
    html += QStringLiteral("<span style=\"font-size:14px;color:%1\">%2</span></div>")
                    .arg(kit::role(AppColorRole::detailGrey500, kit::hintColor()).name(),
                         escaped(makeExport().footer(_options.interfaceLanguage, _options.languageSetting,
                                                     _options.sites)));
    return html;
}

void DesktopTaskListExportDialog::refresh() {
    if (_preview) _preview->setText(previewHtml());
    _description->update();
    _markdown->update();
}

void DesktopTaskListExportDialog::copy() {
    makeExport().copy(_options.interfaceLanguage, _options.languageSetting, _options.sites);
    kit::closeRoute(this);
}

// Waits for the share function from the options and closes the dialog only if it answers true;
// otherwise the dialog stays open for another try or for Copy.
QCoro::Task<> DesktopTaskListExportDialog::share() {
    // Calling an empty std::function would throw, and the constructor hides the button in the same
    // case.
    if (!_options.share) co_return;
    // The dialog can be destroyed while the share is pending, so after the wait it may be reached
    // only through this guarded pointer.
    QPointer<DesktopTaskListExportDialog> self(this);
    auto job = _options.share(exportText());
    const bool shared = co_await std::move(job);
    if (shared && self) kit::closeRoute(self);
}

// Does not set share: a caller that wants the Share button has to add that function itself.
TaskListExportOptions currentTaskListExportOptions() {
    TaskListExportOptions o;
    o.interfaceLanguage = currentLanguage();
    o.languageSetting.clear();
    if (locator().isRegistered<SettingsService>()) {
        const SettingValue v = locator().get<SettingsService>()->getParameter(SettingsArgument::language);
        // A setting of another type or a missing service leaves the language setting empty.
        if (const auto *text = std::get_if<QString>(&v)) o.languageSetting = text->trimmed();
    }
    o.sites = ExportSites{getSiteUrl(QStringLiteral("ru")), getSiteUrl(QStringLiteral("en"))};
    return o;
}

QCoro::Task<> showTaskListExport(QWidget *context, QList<TaskElement> tasks, TaskListExportOptions options) {
    if (QWidget *focus = QApplication::focusWidget()) focus->clearFocus();
    kit::PickerDialogOptions o;
    o.expanded = true;
    o.shrinkWrap = true;
    // Matches the constructor, which builds the scrolling preview only when there are tasks.
    o.fitContent = !tasks.isEmpty();
    // The builder captures its own copies of tasks and options, so it doesn't depend on this
    // coroutine's parameters staying alive.
    auto dialog = kit::showDesktopPropertyPickerDialog(
            context,
            [tasks, options](QWidget *parent) -> QWidget * {
                return new DesktopTaskListExportDialog(tasks, options, parent);
            },
            o);
    co_await dialog;
}

} // namespace vel
