/*
 * Builds the dialog in which the user arranges the properties of the task creation form, with a
 * live preview of the result. Each edit produces a new TaskCreationSettings value that goes
 * through setSettings to rebuild, which refreshes the switches and the preview and creates the
 * property rows again. Edits stay in memory until save hands them to the settings service, which
 * the dialog's close guard requests on every close except a discard. The _saving and _dragging
 * flags are shared by the handlers: while either is set the controls are disabled and further
 * edits are refused, apart from the drop that ends a drag.
 */
#include "desktop_ui/quick_add/creation_settings_view.h"

#include "core/utils/logger/logger.h"
#include "desktop_ui/quick_add/desktop_quick_add_task.h"
#include "desktop_ui/quick_add/quick_add_chip.h"
#include "screens/widgets/base/base_controls.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <typeinfo>

namespace vel::quick_add {

namespace {

QLabel *label(const QString &text, double size, int weight, AppColorRole color, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setFont(kit::kitFont(size, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, kit::role(color));
    l->setPalette(pal);
    return l;
}

// A 24 x 24 icon button of a property row, tinted with role.
QToolButton *rowButton(const QString &asset, AppColorRole tint, const QString &tooltip, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setIcon(QIcon(kit::iconPixmap(asset, QSize(20, 20), kit::role(tint), 2.0)));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(tooltip);
    // The button shows an icon without text, so the tooltip's wording is also its accessible name.
    b->setAccessibleName(tooltip);
    b->setAutoRaise(true);
    b->setFixedSize(28, 28);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A rounded card in the inset card colour, holding rows one under the other.
class SettingsCard : public QWidget {
public:
    explicit SettingsCard(QWidget *parent) : QWidget(parent) {
        _column = new QVBoxLayout(this);
        // No side margins: rows reach both edges of the card and bring their own horizontal
        // padding.
        _column->setContentsMargins(0, 4, 0, 4);
        _column->setSpacing(0);
    }
    QVBoxLayout *column() const { return _column; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 16, 16);
        p.fillPath(path,
                   kit::role(AppColorRole::insetCardBackground, kit::role(AppColorRole::secondarySurfaceBackground)));
    }

private:
    QVBoxLayout *_column;
};

// A round button of the preview: an icon in a 32-pixel circle on the chips' surface.
class PreviewButton final : public QWidget {
public:
    PreviewButton(QString asset, QWidget *parent) : QWidget(parent), _asset(std::move(asset)) { setFixedSize(32, 32); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kit::role(AppColorRole::chipBorder), 1));
        p.setBrush(kit::role(AppColorRole::secondarySurfaceBackground));
        // A 1-pixel pen is centred on the outline, so the half-pixel inset keeps the whole stroke
        // inside the widget: the 32-pixel circle runs from 0.5 to 31.5 and its border covers 0 to
        // 32.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        p.drawPixmap(QRect(4, 4, 24, 24), kit::iconPixmap(_asset, QSize(24, 24), kit::role(AppColorRole::iconGrey500),
                                                          devicePixelRatioF()));
    }

private:
    QString _asset;
};

// The end of the chip row under the send button: the chips scrolled under it fade into the
// preview's surface.
class PreviewFade final : public QWidget {
public:
    explicit PreviewFade(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const QColor surface = kit::role(AppColorRole::surfaceBackground);
        // The same colour with zero alpha, so that only the opacity changes along the ramp and not
        // the hue.
        QColor clear = surface;
        clear.setAlpha(0);
        QLinearGradient fade(0, 0, width(), 0);
        fade.setColorAt(0, clear);
        // With the strip's fade width of 64 the ramp takes the first 24 pixels and the remaining
        // 40 are solid. The 32-pixel send button covers the last 32, so the chips have vanished 8
        // pixels before it.
        fade.setColorAt(0.375, surface);
        fade.setColorAt(1, surface);
        p.fillRect(rect(), fade);
    }
};

// The preview's quick bar, 42 high: the chips in one row that runs on sideways under the fade,
// the send button in place at the right end whatever the row holds.
class PreviewStrip final : public QWidget {
public:
    static constexpr int kHeight = 42;
    // Both the width of the fade and the right margin of the chip row; the size hint relies on the
    // two being equal.
    static constexpr int kFade = 64;
    // The gap between the send button and the strip's right edge; the scroll area and the fade
    // stop there too.
    static constexpr int kEnd = 14;
    explicit PreviewStrip(QWidget *parent) : QWidget(parent) {
        setFixedHeight(kHeight);
        // Ignored horizontally, so a long row of chips runs on under the fade instead of widening
        // the dialog.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        _scroll = new QScrollArea(this);
        _scroll->setObjectName(QStringLiteral("task-creation-preview-chips"));
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The row keeps its own width instead of being squeezed to the viewport; together with the
        // layout's SetFixedSize constraint it is as wide as its chips need.
        _scroll->setWidgetResizable(false);
        _scroll->viewport()->setAutoFillBackground(false);
        _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
        _row = new QWidget(_scroll);
        _row->setObjectName(QStringLiteral("task-creation-preview-chip-row"));
        _rowLayout = new QHBoxLayout(_row);
        _rowLayout->setContentsMargins(14, 0, kFade, 0);
        _rowLayout->setSpacing(6);
        _rowLayout->setSizeConstraint(QLayout::SetFixedSize);
        _scroll->setWidget(_row);
        _row->setAutoFillBackground(false);
        _fade = new PreviewFade(this);
        _send = new PreviewButton(QStringLiteral("assets/icons/send.svg"), this);
        _send->setObjectName(QStringLiteral("task-creation-preview-create"));
    }
    // Replaces the whole row and takes ownership of the given chips, which may come without a
    // parent: addWidget gives them one. The widgets of the previous call are destroyed here, so
    // callers must not keep pointers to them.
    void setChips(const QList<QWidget *> &chips) {
        while (QLayoutItem *item = _rowLayout->takeAt(0)) {
            // takeAt hands back just the layout item; the chip itself would stay behind as a child
            // of the row if it were not deleted as well.
            delete item->widget();
            delete item;
        }
        for (QWidget *c : chips) _rowLayout->addWidget(c, 0, Qt::AlignVCenter);
        _row->adjustSize();
        place();
    }
    // At this width nothing is faded. For a row of 300, of which the last 64 are margin, the strip
    // is 314 wide and the fade starts at 314 - 14 - 64 = 236, exactly where the last chip ends.
    QSize sizeHint() const override { return {_row->sizeHint().width() + kEnd, kHeight}; }
    QSize minimumSizeHint() const override { return {kEnd + kFade, kHeight}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    // Lays out the three overlapping children by hand. It runs on every resize and after the chips
    // change; the std::max calls keep positions and widths from going negative while the strip is
    // narrower than its fixed parts.
    void place() {
        _scroll->setGeometry(0, 0, std::max(0, width() - kEnd), kHeight);
        _row->setFixedHeight(kHeight);
        _fade->setGeometry(std::max(0, width() - kEnd - kFade), 0, kFade, kHeight);
        _send->move(std::max(0, width() - kEnd - _send->width()), 1);
        // The stacking order matters: the fade has to lie over the chips, and the send button over
        // the fade, or it would be painted out by the solid part.
        _fade->raise();
        _send->raise();
    }
    QScrollArea *_scroll;
    QWidget *_row;
    QHBoxLayout *_rowLayout;
    PreviewFade *_fade;
    PreviewButton *_send;
};

// The card of a group of properties: its rows take a row of their own group dropped on them.
class PropertyGroupCard final : public SettingsCard {
public:
    PropertyGroupCard(QString mime, std::function<void(int from, int to)> moved, QWidget *parent)
        : SettingsCard(parent), _mime(std::move(mime)), _moved(std::move(moved)) {
        // The mime type is the group's identity: rows carry the type of their own group, so the
        // handlers below ignore a row that comes from the other card.
        setAcceptDrops(true);
    }
    // Where a drop at y puts the row that was at from: the index in the list without it.
    int dropIndex(int from, int y) const {
        int to = 0;
        for (int i = 0; i < column()->count(); ++i) {
            const QWidget *row = column()->itemAt(i)->widget();
            if (!row || i == from) continue;
            if (row->geometry().center().y() < y) ++to;
        }
        return to;
    }

protected:
    void dragEnterEvent(QDragEnterEvent *e) override {
        if (e->mimeData()->hasFormat(_mime)) e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent *e) override {
        if (e->mimeData()->hasFormat(_mime)) e->acceptProposedAction();
    }
    void dropEvent(QDropEvent *e) override {
        if (!e->mimeData()->hasFormat(_mime)) return;
        bool ok = false;
        const int from = e->mimeData()->data(_mime).toInt(&ok);
        // The payload is a row index written as text. Anything that does not parse, or does not
        // name a row this card has now, is dropped without a change.
        if (!ok || from < 0 || from >= column()->count()) return;
        e->acceptProposedAction();
        const int to = dropIndex(from, e->position().toPoint().y());
        // A drop in place is accepted but changes nothing. Otherwise the callback rebuilds the
        // view and schedules this very card for deletion, so nothing may follow that touches it.
        if (to != from && _moved) _moved(from, to);
    }

private:
    QString _mime;
    std::function<void(int, int)> _moved;
};

// The picture under the pointer while a row is dragged: the row on the surface, outlined.
QPixmap dragPicture(QWidget *row) {
    const qreal dpr = row->devicePixelRatioF();
    // Six extra pixels on each side for the outline; the row is drawn at x = 6 below, and dragRow
    // shifts the hot spot by the same 6.
    const QSize size = row->size() + QSize(12, 0);
    // Allocated in device pixels so that the picture stays sharp on scaled screens: a 400 x 40 row
    // at ratio 2 needs 824 x 80. With the ratio set on the pixmap, the painting below works in
    // logical units.
    QPixmap out(size * dpr);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0.5, 0.5), QSizeF(size) - QSizeF(1, 1)), 8, 8);
    p.fillPath(path, kit::role(AppColorRole::surfaceBackground));
    p.setPen(QPen(kit::role(AppColorRole::elevatedSurfaceBorder), 1));
    p.drawPath(path);
    p.drawPixmap(6, 0, row->grab());
    return out;
}

// Puts the property's label in place of the {property} mark, so that each translation decides
// where in the sentence it stands.
QString withProperty(const char *key, TaskCreationProperty p) {
    return kit::loc(QString::fromLatin1(key)).replace(QStringLiteral("{property}"), propertyLabel(p));
}

} // namespace

// ---- preview ------------------------------------------------------------------------------

TaskCreationPreview::TaskCreationPreview(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("task-creation-settings-preview"));
    setAccessibleName(kit::loc(QStringLiteral("qa_preview")));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 12, 0, 14);
    v->setSpacing(8);
    QLabel *name = label(kit::loc(QStringLiteral("qa_task_name")), 16, 600, AppColorRole::mutedForeground, this);
    name->setContentsMargins(14, 0, 14, 0);
    v->addWidget(name);
    _descriptionLine = label(kit::loc(QStringLiteral("qa_description")), 14, 400, AppColorRole::mutedForeground, this);
    _descriptionLine->setObjectName(QStringLiteral("task-creation-preview-description"));
    _descriptionLine->setContentsMargins(14, 0, 14, 0);
    v->addWidget(_descriptionLine);
    _chips = new PreviewStrip(this);
    v->addWidget(_chips);
    // This covers the children too: the chips and buttons are a picture of the form and cannot be
    // pressed or scrolled.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Creates all chips anew for each change. They start without a parent and pass to the strip, which
// destroys the previous set.
void TaskCreationPreview::setSettings(const TaskCreationSettings &settings) {
    _descriptionLine->setVisible(settings.showDescription());
    QList<QWidget *> chips;
    auto *plus = new PreviewButton(QStringLiteral("assets/icons/add.svg"), nullptr);
    plus->setObjectName(QStringLiteral("task-creation-preview-plus"));
    chips << plus;
    for (TaskCreationProperty p : settings.quickProperties()) {
        // A form without a date never shows Repeat.
        if (p == TaskCreationProperty::repeat) continue;
        auto *c = new QuickAddChip(p);
        c->setObjectName(QStringLiteral("task-creation-preview-") + storageValue(p));
        c->setContent({}, settings.showPropertyNames());
        // Measured after setContent, so that the fixed size follows from what the chip was just
        // told to show.
        c->setFixedSize(c->sizeHint());
        chips << c;
    }
    // The cast is unchecked and holds because the constructor puts a PreviewStrip into _chips; any
    // other widget there would be undefined behaviour.
    static_cast<PreviewStrip *>(_chips)->setChips(chips);
}

void TaskCreationPreview::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, kit::role(AppColorRole::surfaceBackground));
    p.setPen(QPen(kit::role(AppColorRole::elevatedSurfaceBorder), 1));
    p.drawPath(path);
}

// ---- the settings -------------------------------------------------------------------------

TaskCreationSettingsView::TaskCreationSettingsView(TaskCreationSettings settings, SettingsService &service,
                                                   QWidget *parent)
    : QWidget(parent), _service(service), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("task-creation-settings-sheet"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 12);
    v->setSpacing(0);
    auto *headerRow = new QWidget(this);
    headerRow->setObjectName(QStringLiteral("task-creation-settings-header"));
    headerRow->setMinimumHeight(72);
    auto *header = new QHBoxLayout(headerRow);
    header->setContentsMargins(24, 12, 24, 12);
    header->setSpacing(12);
    QLabel *title =
            label(kit::loc(QStringLiteral("qa_settings_title")), 20, 600, AppColorRole::foregroundText, headerRow);
    title->setWordWrap(true);
    header->addWidget(title, 1);
    _done = new QPushButton(kit::loc(QStringLiteral("qa_done")), headerRow);
    _done->setObjectName(QStringLiteral("task-creation-settings-close"));
    _done->setCursor(Qt::PointingHandCursor);
    _done->setFlat(true);
    _done->setFont(kit::kitFont(16, 500));
    _done->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 4px; }"
                           "QPushButton:disabled { color: %2; }")
                    .arg(kit::role(AppColorRole::textSpringGreen600, kit::primaryColor()).name(),
                         kit::role(AppColorRole::textGrey300, kit::hintColor()).name()));
    header->addWidget(_done);
    v->addWidget(headerRow);

    // The error line and the discard button below always exist; rebuild shows them once a save has
    // failed and hides them again after one that succeeds.
    _error = label(kit::loc(QStringLiteral("qa_save_failed")), 14, 500, AppColorRole::textPrimaryRed500, this);
    _error->setObjectName(QStringLiteral("task-creation-settings-error"));
    _error->setWordWrap(true);
    _error->setContentsMargins(16, 0, 16, 8);
    v->addWidget(_error);
    _discard = new QPushButton(kit::loc(QStringLiteral("qa_close_unsaved")), this);
    _discard->setObjectName(QStringLiteral("add-task-settings-close-unsaved"));
    v->addWidget(_discard, 0, Qt::AlignRight);

    // Everything below the header scrolls, so a low window still reaches every property.
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("task-creation-settings-scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setStyleSheet(
            QStringLiteral("QScrollArea { background: transparent; }"
                           "QScrollBar:vertical { width: 6px; background: transparent; }"
                           "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
                           "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }")
                    .arg(kit::withOpacity(kit::hintColor(), 0.6).name(QColor::HexArgb)));
    auto *body = new QWidget(_scroll);
    body->setObjectName(QStringLiteral("task-creation-settings-body"));
    body->setAutoFillBackground(false);
    body->setAttribute(Qt::WA_TranslucentBackground);
    body->setStyleSheet(QStringLiteral("#task-creation-settings-body { background: transparent; }"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 12, 24, 24);
    column->setSpacing(0);
    auto *card = new SettingsCard(body);
    // Adds one titled switch to the card and stores it through out, which refers to a member. The
    // switch starts off; the real value is set by the rebuild call that ends the constructor.
    auto switchRow = [&](const char *key, const char *name, kit::BaseSwitch *&out, std::function<void(bool)> changed) {
        auto *row = new QWidget(card);
        row->setObjectName(QLatin1String(name));
        row->setMinimumHeight(44);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(12, 8, 12, 8);
        h->setSpacing(12);
        QLabel *title = label(kit::loc(QString::fromLatin1(key)), 16, 400, AppColorRole::foregroundText, row);
        title->setWordWrap(true);
        h->addWidget(title, 1);
        out = new kit::BaseSwitch(false, std::move(changed), row);
        out->setAccessibleName(kit::loc(QString::fromLatin1(key)));
        h->addWidget(out);
        card->column()->addWidget(row);
    };
    switchRow("qa_show_names", "task-creation-settings-names", _names, [this](bool on) {
        if (!_saving && !_dragging) setSettings(_settings.copyWith(on));
    });
    // The first argument is left empty so that this switch changes the description setting and
    // leaves the one for names alone.
    switchRow("qa_show_description", "task-creation-settings-description", _description, [this](bool on) {
        if (!_saving && !_dragging) setSettings(_settings.copyWith(std::nullopt, on));
    });
    _preview = new TaskCreationPreview(card);
    auto *previewBox = new QWidget(card);
    auto *pv = new QVBoxLayout(previewBox);
    pv->setContentsMargins(12, 4, 12, 8);
    pv->addWidget(_preview);
    card->column()->addWidget(previewBox);
    column->addWidget(card);
    // The property groups have a layout of their own, so rebuild can empty it without touching the
    // switches and the preview above.
    _groups = new QVBoxLayout;
    _groups->setSpacing(0);
    column->addLayout(_groups);
    column->addStretch(1);
    _scroll->setWidget(body);
    body->setAutoFillBackground(false); // setWidget turned it on
    v->addWidget(_scroll, 1);

    // Neither button saves by itself. Each asks the route to close with a result, and the guard in
    // showTaskCreationSettingsDialog stores the settings for "done" and skips that for "discard".
    connect(_done, &QPushButton::clicked, this, [this] { kit::closeRoute(this, QStringLiteral("done")); });
    connect(_discard, &QPushButton::clicked, this, [this] { kit::closeRoute(this, QStringLiteral("discard")); });
    // Must come last: it uses the switches, the preview, the groups layout and the buttons created
    // above.
    rebuild();
}

// The common end of every edit. It changes the view's own copy and redraws from it; nothing
// reaches the settings service before save.
void TaskCreationSettingsView::setSettings(TaskCreationSettings settings) {
    _settings = std::move(settings);
    rebuild();
}

QSize TaskCreationSettingsView::sizeHint() const {
    // As tall as the whole content; the dialog is lower when the window is, and the body scrolls.
    const int body = _scroll->widget() ? _scroll->widget()->sizeHint().height() : 0;
    // The 72 repeats the header's minimum height and the final 12 the outer layout's bottom
    // margin, so they have to change together with the constructor. With a body of 600 and no
    // error shown, the height is 72 + 600 + 12 = 684.
    return QSize(480,
                 72 + (_error->isVisible() ? _error->sizeHint().height() : 0) +
                         (_discard->isVisible() ? _discard->sizeHint().height() : 0) + body + 12);
}

// Turns a press and a move on a property row into a drag. Rows are recognised by the creationMime
// property that rebuild sets; events of other objects go to the base class.
bool TaskCreationSettingsView::eventFilter(QObject *watched, QEvent *event) {
    auto *row = qobject_cast<QWidget *>(watched);
    if (!row || !row->property("creationMime").isValid()) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto *m = static_cast<QMouseEvent *>(event);
        if (m->button() == Qt::LeftButton) {
            // In the row's own coordinates, since its labels let the mouse through. The later
            // moves are measured from this point.
            _pressAt = m->position().toPoint();
            _pressRow = row;
            // Consumed here, because a plain widget ignores a press and it would then be passed on
            // to the card behind the row.
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        _pressRow = nullptr;
    } else if (event->type() == QEvent::MouseMove && _pressRow == row) {
        auto *m = static_cast<QMouseEvent *>(event);
        // The distance is horizontal plus vertical: where the platform's drag distance is 10,
        // moving 6 across and 4 down starts the drag, while a click with a slight tremor does not.
        if ((m->buttons() & Qt::LeftButton) &&
            (m->position().toPoint() - _pressAt).manhattanLength() >= QApplication::startDragDistance()) {
            // Forgotten before the drag starts: dragRow returns when the drag is over, and one
            // press must not start a second one.
            _pressRow = nullptr;
            if (!_saving && !_dragging) dragRow(row, m->position().toPoint());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Runs the whole drag and returns when it has ended. The reordering itself happens in between, in
// the dropEvent of the row's card.
void TaskCreationSettingsView::dragRow(QWidget *row, QPoint hotSpot) {
    auto *mime = new QMimeData;
    // The row travels as its position in the list, under the mime type of its group; dropEvent
    // reads both back.
    mime->setData(row->property("creationMime").toString(), QByteArray::number(row->property("creationIndex").toInt()));
    // Has to precede exec, which runs an event loop: the controls must already be off while the
    // user is dragging.
    setDragging(true);
    auto *drag = new QDrag(row);
    drag->setMimeData(mime);
    drag->setPixmap(dragPicture(row));
    // Moved by the picture's 6-pixel side margin, so that the point the user grabbed stays under
    // the pointer.
    drag->setHotSpot(hotSpot + QPoint(6, 0));
    // A drop during this call rebuilds the view and schedules the old rows for deletion, so row
    // must not be used after it.
    drag->exec(Qt::MoveAction);
    // However the drag ended (a move, a drop in place, a cancel), the controls work again once
    // the rows are laid out anew.
    QTimer::singleShot(0, this, [this] {
        if (_dragging) setDragging(false);
    });
}

// The start of a drag disables the existing controls in place, because a rebuild would remove the
// very row being dragged. The end of a drag rebuilds everything.
void TaskCreationSettingsView::setDragging(bool dragging) {
    if (_dragging == dragging) return;
    _dragging = dragging;
    const bool idle = !_saving && !_dragging;
    _names->setEnabled(idle);
    _description->setEnabled(idle);
    _done->setEnabled(idle);
    // This ignores whether a row is first or last. On the way back to idle that does no harm,
    // since the rebuild below replaces these buttons and sets the limits of each row again.
    for (auto *b : _scroll->widget()->findChildren<QToolButton *>()) b->setEnabled(idle);
    if (!dragging) rebuild();
}

// Brings every control in line with _settings, _saving, _dragging and _saveFailed. Whoever changes
// one of these calls it afterwards, or adjusts the controls by hand as setDragging does at the
// start of a drag.
void TaskCreationSettingsView::rebuild() {
    _names->setValue(_settings.showPropertyNames());
    _description->setValue(_settings.showDescription());
    _preview->setSettings(_settings);
    while (QLayoutItem *item = _groups->takeAt(0)) {
        // Spacings are layout items without a widget, hence the test.
        if (QWidget *w = item->widget()) {
            w->hide();
            // Deletion is deferred because rebuild is often called from a click or a drop on one
            // of these widgets, whose handler is still running. Hiding them first keeps the old
            // rows from showing beside the new ones until then.
            w->deleteLater();
        }
        delete item;
    }
    const bool idle = !_saving && !_dragging;
    // Builds the title and card of one group. The quick group is shown even when it is empty, the
    // other one just when it has properties.
    auto group = [&](bool quick) {
        const QList<TaskCreationProperty> &list = quick ? _settings.quickProperties() : _settings.otherProperties();
        if (!quick && list.isEmpty()) return;
        _groups->addSpacing(24);
        auto *title = label(kit::loc(quick ? QStringLiteral("qa_quick_group") : QStringLiteral("qa_other_group")), 16,
                            600, AppColorRole::mutedForeground, this);
        title->setContentsMargins(0, 0, 0, 8);
        _groups->addWidget(title);
        const QString mime = quick ? QStringLiteral("application/x-velora-creation-quick")
                                   : QStringLiteral("application/x-velora-creation-other");
        auto *card = new PropertyGroupCard(
                mime,
                [this, quick](int from, int to) {
                    // Unlike the button handlers this one does not test _dragging: a drop arrives
                    // while the drag is still on, and the test would refuse every one of them.
                    if (!_saving) setSettings(_settings.reorderProperties(from, to, quick));
                },
                this);
        card->setObjectName(quick ? QStringLiteral("task-creation-settings-quick")
                                  : QStringLiteral("task-creation-settings-other"));
        for (int i = 0; i < list.size(); ++i) {
            const TaskCreationProperty p = list[i];
            const QString name = storageValue(p);
            auto *row = new QWidget(card);
            row->setObjectName(QStringLiteral("task-creation-settings-row-") + name);
            row->setMinimumHeight(40);
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(12, 2, 12, 2);
            h->setSpacing(0);
            // The date gets a lock in place of the add or remove button, so it cannot change
            // groups. It still has the arrows and the handle and can be moved within its group.
            if (p == TaskCreationProperty::date) {
                auto *lock = new QLabel(row);
                lock->setObjectName(QStringLiteral("task-creation-settings-lock"));
                lock->setPixmap(kit::iconPixmap(QStringLiteral("assets/icons/lock.svg"), QSize(20, 20),
                                                kit::role(AppColorRole::mutedForeground), 2.0));
                lock->setFixedSize(28, 28);
                lock->setAlignment(Qt::AlignCenter);
                lock->setToolTip(kit::loc(QStringLiteral("qa_date_locked")));
                lock->setAccessibleName(lock->toolTip());
                h->addWidget(lock);
            } else {
                auto *move = quick
                        ? rowButton(QStringLiteral("assets/icons/remove.svg"), AppColorRole::iconPrimaryRed500,
                                    withProperty("qa_remove_from_quick", p), row)
                        : rowButton(QStringLiteral("assets/icons/add.svg"), AppColorRole::iconSpringGreen600,
                                    withProperty("qa_add_to_quick", p), row);
                move->setObjectName(QStringLiteral("task-creation-settings-") +
                                    (quick ? QStringLiteral("remove-") : QStringLiteral("add-")) + name);
                move->setEnabled(idle);
                connect(move, &QToolButton::clicked, this, [this, p, quick] {
                    // The second argument is the group to move to, hence the opposite of the one
                    // this row is in.
                    if (!_saving && !_dragging) setSettings(_settings.moveProperty(p, !quick));
                });
                h->addWidget(move);
            }
            h->addSpacing(8);
            auto *icon = new QLabel(row);
            icon->setFixedSize(32, 32);
            icon->setAlignment(Qt::AlignCenter);
            icon->setPixmap(kit::iconPixmap(propertyIcon(p), QSize(24, 24), kit::role(AppColorRole::iconGrey500), 2.0));
            h->addWidget(icon);
            h->addSpacing(12);
            QLabel *propertyName = label(propertyLabel(p), 16, 400, AppColorRole::foregroundText, row);
            propertyName->setWordWrap(true);
            h->addWidget(propertyName, 1);
            h->addSpacing(8);
            // The order within the group: one step up or down.
            auto *up = rowButton(QStringLiteral("assets/icons/arrow_up.svg"), AppColorRole::mutedForeground,
                                 withProperty("qa_move_earlier", p), row);
            up->setObjectName(QStringLiteral("task-creation-settings-up-") + name);
            // The first row cannot go up and the last cannot go down; this also keeps i - 1 and i
            // + 1 inside the list when the handlers use them. In a list of three, row 2 fails the
            // test 3 < 3 for its down button.
            up->setEnabled(idle && i > 0);
            connect(up, &QToolButton::clicked, this, [this, i, quick] {
                if (!_saving && !_dragging) setSettings(_settings.reorderProperties(i, i - 1, quick));
            });
            auto *down = rowButton(QStringLiteral("assets/icons/arrow_down.svg"), AppColorRole::mutedForeground,
                                   withProperty("qa_move_later", p), row);
            down->setObjectName(QStringLiteral("task-creation-settings-down-") + name);
            down->setEnabled(idle && i + 1 < list.size());
            connect(down, &QToolButton::clicked, this, [this, i, quick] {
                // The target is counted as in dropIndex, without the moved row: taking B from 1 to
                // 2 in A, B, C gives A, C, B.
                if (!_saving && !_dragging) setSettings(_settings.reorderProperties(i, i + 1, quick));
            });
            h->addWidget(up);
            h->addWidget(down);
            // The handle: the whole row drags within its group as soon as the pointer moves.
            auto *handle = new QLabel(row);
            handle->setObjectName(QStringLiteral("task-creation-settings-drag-") + name);
            handle->setPixmap(kit::iconPixmap(QStringLiteral("assets/icons/drag_handle.svg"), QSize(24, 24),
                                              kit::role(AppColorRole::mutedForeground), 2.0));
            handle->setFixedSize(28, 28);
            handle->setAlignment(Qt::AlignCenter);
            handle->setAccessibleName(withProperty("qa_move_property", p));
            handle->setToolTip(handle->accessibleName());
            handle->setCursor(idle ? Qt::OpenHandCursor : Qt::ArrowCursor);
            h->addWidget(handle);
            row->setProperty("creationMime", mime);
            // The card's column holds the rows of this list and nothing else, in the same order,
            // so i is both the list index and the layout position that dropEvent and dropIndex
            // work with.
            row->setProperty("creationIndex", i);
            row->installEventFilter(this);
            // Runs after the row has all its children. Labels and icons let the mouse through, so
            // a press on them reaches the row and its event filter, while the buttons keep their
            // own clicks.
            for (QWidget *child : row->findChildren<QWidget *>())
                if (!qobject_cast<QAbstractButton *>(child)) child->setAttribute(Qt::WA_TransparentForMouseEvents);
            card->column()->addWidget(row);
        }
        _groups->addWidget(card);
    };
    group(true);
    group(false);
    _names->setEnabled(idle);
    _description->setEnabled(idle);
    _error->setVisible(_saveFailed);
    _discard->setVisible(_saveFailed);
    _done->setEnabled(idle);
    // Rows may have moved between groups and the error may have come or gone, so the size hint can
    // differ. The popup is asked to lay itself out again; without a route, or with one of another
    // kind, that step is left out.
    updateGeometry();
    if (auto *route = kit::Route::of(this))
        if (auto *popup = qobject_cast<kit::PopupRoute *>(route)) popup->relayout();
}

// Stores the current settings and yields whether that worked. During a running save or a drag it
// yields false at once, which makes the close guard keep the dialog open.
QCoro::Task<bool> TaskCreationSettingsView::save() {
    if (_saving || _dragging) co_return false;
    // A copy held by the coroutine, so that it can still be read after the wait. Once the store
    // call has been awaited, members may be used only while *alive is true.
    const auto alive = _alive;
    _saving = true;
    // Redraws with _saving set, which turns the controls off so that the settings cannot change
    // while they are being stored.
    rebuild();
    bool stored = false;
    try {
        auto store = _service.updateParameter(SettingsArgument::taskCreationSettings, _settings);
        co_await std::move(store);
        stored = true;
    } catch (const std::exception &e) {
        // The log gets the type of the exception and not its message; the caller learns of the
        // failure through the false result.
        logger().error(QStringLiteral("Task creation settings editor save failed: ") +
                       QString::fromLatin1(typeid(e).name()));
    }
    if (*alive) {
        _saving = false;
        // Also clears the error of an earlier attempt when this one succeeds.
        _saveFailed = !stored;
        rebuild();
    }
    co_return stored;
}

void TaskCreationSettingsView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), kit::role(AppColorRole::surfaceBackground));
}

QCoro::Task<std::optional<TaskCreationSettings>>
showTaskCreationSettingsDialog(QWidget *context, TaskCreationSettings settings, SettingsService &service) {
    // These two are shared by the close guard, the builder and this coroutine: the builder fills
    // in the view, the guard the saved settings. The view is held through a QPointer, which turns
    // null when the widget is destroyed.
    auto saved = std::make_shared<std::optional<TaskCreationSettings>>();
    auto view = std::make_shared<QPointer<TaskCreationSettingsView>>();
    kit::PropertyPickerOptions options;
    // Every way of closing saves first; "Close without saving" leaves without storing.
    options.onWillPop = [saved, view](QVariant result) -> QCoro::Task<bool> {
        // Just this one result skips saving. "done", and a close that brings no result, whose
        // string is empty, go on to the save below.
        if (result.toString() == QStringLiteral("discard")) co_return true;
        QPointer<TaskCreationSettingsView> v = *view;
        // Without a view there is nothing to save and the dialog may close.
        if (!v) co_return true;
        auto store = v->save();
        const bool ok = co_await std::move(store);
        // The view is tested again because it may have gone during the wait. A save that failed
        // leaves saved untouched and, through the false result, the dialog open with its error.
        if (ok && v) *saved = v->settings();
        co_return ok;
    };
    auto dialog = kit::showPropertyPickerModal(
            context,
            [settings, svc = &service, view](QWidget *parent) {
                auto *v = new TaskCreationSettingsView(settings, *svc, parent);
                // The lower bound for the width; sizeHint asks for 480.
                v->setMinimumWidth(440);
                *view = v;
                return v;
            },
            options);
    auto closed = dialog.future();
    co_await std::move(closed);
    // Empty when the user discarded the edits, otherwise the settings that the guard stored on
    // closing.
    co_return *saved;
}

} // namespace vel::quick_add
