/*
 * Builds the pop-up forms for a term, a time of day, a repeat rule and a list of reminders, with a
 * coroutine for each that shows it and awaits the answer. The forms share one base: build() lays
 * out widgets from the current state, and rebuild() empties the layout and calls build() again, so
 * a change is made in the state first and drawn afterwards. Input goes into a model or draft, and
 * the widgets are filled from that. Save closes the route with a value in a QVariant, which the
 * coroutine unpacks; a dismissal gives the last reported draft or nothing. As rebuild() takes the
 * old widgets out of the tree, handlers of those widgets often queue it on the event loop.
 */
#include "desktop_ui/pickers/desktop_pickers.h"

#include "core/async/async.h"
#include "core/locator/service_locator.h"
#include "core/theme/qt_theme.h"
#include "core/utils/clock/clock.h"
#include "core/utils/dates/date_format_service.h"
#include "core/utils/dates/date_time_helpers.h"
#include "data/services/settings_service/settings_service.h"
#include "desktop_ui/modals/desktop_dialogs.h"
#include "desktop_ui/menus/desktop_dropdown.h"
#include "desktop_ui/widget/base/desktop_repeat_interval.h"
#include "desktop_ui/widget/base/desktop_time_field.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QGridLayout>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace vel::pickers {

using kit::loc;
using kit::role;

namespace {

QColor grey() { return role(AppColorRole::textGrey500, QColor(0x8A, 0x8A, 0x8A)); }
QColor accentText() { return role(AppColorRole::textOrange500, QColor(0xF5, 0x7C, 0x00)); }

// Empties a layout but keeps the layout itself for the next build. A QLayout does not own its
// widgets, so deleting an item would leave its widget on the parent; the widget is therefore
// removed separately. takeAt(0) returns null once nothing is left, which ends the loop.
void clearLayout(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Out of the tree at once (a press may still be running in it), deleted later.
            w->hide();
            // Lookups by object name depend on this. The old widget lives on until deleteLater()
            // is carried out, and findChild("HourBox") right after a rebuild has to meet the new
            // box, not the old one.
            w->setParent(nullptr);
            w->deleteLater();
        }
        if (QLayout *l = item->layout()) {
            // A nested layout is its own item.
            clearLayout(l);
            delete l;
            continue;
        }
        delete item;
    }
}

// The row starts without a parent. It gets one when the caller passes it to addLayout(), and until
// then the caller holds it.
QHBoxLayout *row(int spacing = 8) {
    auto *r = new QHBoxLayout();
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(spacing);
    return r;
}

QDate today() { return Clock::instance().now().date(); }

// A drop-down field whose list opens on the window's overlay layer like every other menu here,
// not in a window of its own: that window would take the field's transparent background and
// show black (or see-through) on a real screen.
class OverlayComboBox final : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Replaces the base class's popup altogether, so what the base does after a choice is done by
    // hand here: set the index, then emit textActivated. _open keeps a second click or key from
    // opening another menu while one is up; it is cleared whether the menu ends with a choice or
    // without.
    void showPopup() override {
        if (_open) return;
        _open = true;
        // The menu gets a copy of the texts and of the current index, so its rows can be built
        // without touching this field.
        QStringList items;
        for (int i = 0; i < count(); ++i) items << itemText(i);
        const int current = currentIndex();
        auto menu = kit::DesktopDropdown::show(
                this,
                [items, current](QWidget *parent, std::function<void(QVariant)> close) {
                    // Rows 48 high, the label 16 from the sides on one line; the current one filled
                    // and checked; a hairline between rows.
                    std::vector<QWidget *> rows;
                    for (int i = 0; i < items.size(); ++i) {
                        kit::DesktopDropdownItem::Options o;
                        o.label = items[i];
                        o.onTap = [close, i] { close(i); };
                        o.fontSize = 16;
                        o.padding = QMargins(16, 0, 16, 0);
                        o.iconBoxWidth = 0;
                        o.gap = 0;
                        o.minHeight = 48;
                        o.maxLines = 1;
                        if (i == current)
                            o.trailing = [](QWidget *p) -> QWidget * {
                                auto *check = new kit::SvgIcon(QStringLiteral("assets/icons/check_orange.svg"),
                                                               QSize(20, 20), p);
                                check->setObjectName(QStringLiteral("DropdownCheck"));
                                check->setTint(role(AppColorRole::iconOrange500, accentText()));
                                return check;
                            };
                        auto *row = new kit::DesktopDropdownItem(o, parent);
                        row->setObjectName(QStringLiteral("DropdownOption%1").arg(i));
                        if (i == current) {
                            row->setAutoFillBackground(true);
                            QPalette pal = row->palette();
                            pal.setColor(QPalette::Window,
                                         role(AppColorRole::secondarySurfaceBackground, kit::surfaceColor()));
                            row->setPalette(pal);
                        }
                        rows.push_back(row);
                        // The lines go into the same list as the options: three items give option,
                        // line, option, line, option. A position in rows is therefore not an item
                        // index, which is why onTap closes with its own i.
                        if (i + 1 < items.size()) {
                            auto *line = new QWidget(parent);
                            line->setFixedHeight(1);
                            line->setAutoFillBackground(true);
                            QPalette pal = line->palette();
                            pal.setColor(QPalette::Window, role(AppColorRole::surfaceBorder, grey()));
                            line->setPalette(pal);
                            rows.push_back(line);
                        }
                    }
                    return rows;
                },
                std::nullopt, this);
        // A rebuild of the panel can delete this field while the menu is still open, so the
        // callback holds a guarded pointer and does nothing once the field is gone.
        QPointer<OverlayComboBox> self(this);
        menu.then([self](const QVariant &v) {
            if (!self) return;
            self->_open = false;
            // A menu closed without a choice gives an invalid value, read as -1 and dropped below.
            // With five items only 0 to 4 pass. Picking the entry that is already current passes
            // as well and is reported again.
            const int i = v.isValid() ? v.toInt() : -1;
            if (i < 0 || i >= self->count()) return;
            self->setCurrentIndex(i);
            // Last: a listener may build the panel anew and delete this field.
            Q_EMIT self->textActivated(self->itemText(i));
        });
    }
    // The base class's own popup is never opened, so its calls to this method have nothing to
    // close. The overlay menu ends through its own close function.
    void hidePopup() override {}

protected:
    // The chevron after the label, in the text colour of the look.
    void paintEvent(QPaintEvent *e) override {
        QComboBox::paintEvent(e);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The icon is 16 wide and stands 16 from the right edge: in a field 300 wide and 44 high
        // it starts at x = 268, y = 14. The style sheet of dropdown() blanks the built-in arrow
        // and keeps 40 free on the right, so a long label ends 8 before the chevron.
        kit::paintIcon(p, QRectF(width() - 16 - 16, (height() - 16) / 2.0, 16, 16),
                       QStringLiteral("assets/icons/chevron_down.svg"), QSize(16, 16),
                       role(AppColorRole::foregroundIcon, kit::textColor()));
    }

private:
    bool _open = false;
};

// Makes a styled drop-down that reports the chosen text, not its index. It listens to
// textActivated, which setting the current text or index from code does not emit, so filling the
// field here never calls onSelected.
QComboBox *dropdown(const QStringList &items, const QString &current, std::function<void(QString)> onSelected,
                    QWidget *parent) {
    auto *c = new OverlayComboBox(parent);
    c->addItems(items);
    // On a field that cannot be edited this selects the entry with exactly this text. A text that
    // is not among the items changes nothing, and the first entry stays selected, so callers pass
    // a label made by the same function as the items.
    c->setCurrentText(current);
    c->setFixedHeight(44);
    c->setFont(kit::kitFont(16, 400));
    c->setToolTip(current);
    c->setStyleSheet(
            QStringLiteral(
                    "QComboBox { border: 1px solid %1; border-radius: 6px; padding: 0 40px 0 16px; color: %2; background: transparent; }"
                    "QComboBox::drop-down { border: none; width: 24px; } QComboBox::down-arrow { image: none; }")
                    .arg(css(role(AppColorRole::surfaceBorder, grey())), css(kit::textColor())));
    QObject::connect(c, &QComboBox::textActivated, c, [onSelected](const QString &t) {
        if (!t.isEmpty()) onSelected(t);
    });
    return c;
}

// A grid of option cells, `columns` to a row.
QGridLayout *cellGrid(const QStringList &labels, std::function<bool(int)> selected, std::function<void(int)> onTap,
                      int columns, QWidget *parent) {
    auto *g = new QGridLayout();
    g->setContentsMargins(0, 4, 0, 4);
    g->setSpacing(8);
    for (int i = 0; i < labels.size(); ++i) {
        // `selected` is asked once, while the cell is made, and is not kept; a cell shows a new
        // state only when the panel is built again. onTap is kept by the connection, so whatever
        // it captures has to outlive this call.
        auto *b = optionCell(labels[i], selected(i), parent);
        QObject::connect(b, &QPushButton::clicked, parent, [onTap, i] { onTap(i); });
        // Cells fill row by row: with 7 columns, cell 9 lands in row 1, column 2, both counted
        // from 0.
        g->addWidget(b, i / columns, i % columns);
    }
    return g;
}

} // namespace

// ---- PickerView ---------------------------------------------------------------------------

PickerView::PickerView(QWidget *parent) : QWidget(parent) {
    // The layout is made once and outlives each rebuild. Nothing is built here, because a virtual
    // call from the base constructor would not reach the subclass's build(); the subclasses call
    // rebuild() from their own constructors, once their models exist.
    _root = new QVBoxLayout(this);
    _root->setContentsMargins(16, 16, 16, 16);
    _root->setSpacing(12);
}

// Wrapping labels make the height depend on the width, so the layout is asked when it has such
// items. Otherwise the size hint is enough.
int PickerView::heightForWidth(int w) const {
    return _root->hasHeightForWidth() ? _root->heightForWidth(w) : sizeHint().height();
}

// Throws away the widgets and lays them out anew from the current state. A call that arrives while
// a build is running is dropped, not queued, so the state has to be complete before rebuild() is
// called. Pointers to child widgets taken before the call must not be kept for use after it.
void PickerView::rebuild() {
    if (_building) return;
    _building = true;
    clearLayout(_root);
    build(_root);
    // Children made while the view is on screen would show only later and count for nothing in
    // the height the popover is placed for: they show now.
    if (isVisible())
        for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->isHidden() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide)) w->show();
    _building = false;
    // Children made while the view is on screen would show only after the next turn of the
    // loop, and until then the layout counts them as hidden: the popup would measure an empty
    // view. Show them now (those the builder hid stay hidden).
    if (isVisible())
        for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (!w->testAttribute(Qt::WA_WState_ExplicitShowHide)) w->show();
    updateGeometry();
    // A popup is sized by its content and has to be placed again after a change. A view without a
    // route, or in a route of another kind, is served by updateGeometry() alone.
    if (auto *route = kit::Route::of(this))
        if (auto *popup = qobject_cast<kit::PopupRoute *>(route)) popup->relayout();
}

// ---- DayBodyView --------------------------------------------------------------------------

namespace {
// The line under a date field that says its text was not read as a date (hidden until then).
QLabel *dateNotice(QWidget *parent) {
    auto *notice = new QLabel(loc(QStringLiteral("pk_date_unread")), parent);
    notice->setObjectName(QStringLiteral("DateFieldNotice"));
    notice->setFont(kit::kitFont(12));
    notice->setWordWrap(true);
    QPalette pal = notice->palette();
    pal.setColor(QPalette::WindowText, role(AppColorRole::textPrimaryOrange500, accentText()));
    notice->setPalette(pal);
    // The explicit hide() also marks the label as hidden on purpose, and rebuild() looks for that
    // mark before it shows new children. Without it the notice would appear as soon as the form
    // was rebuilt on screen.
    notice->hide();
    return notice;
}
} // namespace

// The body for one day: a date field, a calendar and one or two time fields over a shared model.
// The handlers keep one order: write to the model, refresh() the widgets from it, then call
// _changed(), so the owner reads a model that is already up to date. With hideEndTime no end field
// is made, and refresh() checks for that.
DayBodyView::DayBodyView(std::shared_ptr<DayBodyModel> model, bool hideEndTime, std::function<void()> changed,
                         QWidget *parent, std::function<void(bool)> inputReady)
    : QWidget(parent), _m(std::move(model)), _changed(std::move(changed)) {
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    _date = new MaskedDateEdit(QString(), this);
    _date->setObjectName(QStringLiteral("DateField"));
    _date->setPlaceholderText(loc(QStringLiteral("pk_date_hint")));
    styleField(_date);
    col->addWidget(_date);
    _notice = dateNotice(this);
    col->addWidget(_notice);
    _calendar = new MonthCalendar(this);
    _calendar->setObjectName(QStringLiteral("MonthCalendar"));
    col->addWidget(_calendar);
    // The typed quarter-hour time fields: a time is reported only on commit, and the field shows
    // the saved time again afterwards.
    kit::DesktopTimeField::Options start;
    start.saved = _m->startTimeText();
    start.hintText = loc(QStringLiteral("pk_add_time"));
    start.onValue = [this](const QDateTime &t) {
        _m->setStartTime(t.time().hour(), t.time().minute());
        refresh();
        _changed();
    };
    start.onDeleteText = [this] {
        // With no start time there is nothing to clear, and returning here spares the owner a
        // report of a change that did not happen.
        if (_m->startTimeText().isEmpty()) return;
        _m->clearStartTime();
        refresh();
        _changed();
    };
    // Only the start field tells the owner that a whole time has been typed. The end field has no
    // such report and counts once it is committed.
    start.onTimeInputReady = std::move(inputReady);
    _start = new kit::DesktopTimeField(std::move(start), this);
    _start->setObjectName(QStringLiteral("StartTimeField"));
    col->addWidget(_start);
    if (!hideEndTime) {
        kit::DesktopTimeField::Options end;
        end.hintText = loc(QStringLiteral("pk_end_time"));
        end.onValue = [this](const QDateTime &t) {
            _m->setEndTime(t.time().hour(), t.time().minute());
            refresh();
            _changed();
        };
        end.onDeleteText = [this] {
            // An end equal to the start is shown as an empty field, so emptying it is no change:
            // with 14:00 to 14:00 this returns, with 14:00 to 15:30 the end is cleared.
            if (_m->endTimeText().isEmpty() || _m->endTimeText() == _m->startTimeText()) return;
            _m->clearEndTime();
            refresh();
            _changed();
        };
        _end = new kit::DesktopTimeField(std::move(end), this);
        _end->setObjectName(QStringLiteral("EndTimeField"));
        col->addWidget(_end);
    }
    // Typing a date: a complete one selects it; an incomplete one left behind clears the day.
    QObject::connect(_date, &QLineEdit::textEdited, this, [this] {
        // The field is read instead of the signal's argument, to get the text after masking.
        // textEdited is not emitted by setText(), so the refresh() below can write to the field
        // without starting this handler again.
        const QString t = _date->text(); // as the mask left it
        _notice->hide();
        if (t.isEmpty()) {
            _m->clearDate();
            refresh();
            _changed();
            return;
        }
        // When the model answers false, as it may for a text that is still being typed, neither
        // the widgets nor the owner are touched and the typing goes on undisturbed.
        if (_m->dateTextChanged(t)) {
            refresh();
            _changed();
        }
    });
    // A text left behind that is not a date ("tomorrow", "31.12") never erases the date: the
    // field shows the date again and says that the text was not read. Only an emptied field
    // clears it.
    QObject::connect(_date, &QLineEdit::editingFinished, this, [this] {
        // Runs on Return and when the focus leaves the field. An empty text is passed over,
        // because the textEdited handler has already cleared the day. For "31.12" the parse fails,
        // so the field goes back to the model's text and the notice stays until the next edit.
        if (!_date->text().isEmpty() && !tryParseDdMmYyyy(_date->text())) {
            _m->keepDate();
            _date->setText(_m->dateText());
            _notice->show();
            refresh();
            _changed();
        }
    });
    _calendar->onDayTapped = [this](QDate d) {
        _m->selectDay(d);
        refresh();
        _changed();
    };
    refresh();
}

void DayBodyView::refresh() {
    // While the user is in the field and the model has no readable date, the text is left alone,
    // or a half-typed date would be wiped. Once the model's date can be read it is written even
    // into the focused field.
    if (!_date->hasFocus() || tryParseDdMmYyyy(_m->dateText())) _date->setText(_m->dateText());
    _calendar->setSelection(_m->selectedDay());
    _start->setSaved(_m->startTimeText());
    if (_end) {
        // An end time is offered only beside a start time, so clearing the start hides the end
        // field too.
        _end->setVisible(!_m->startTimeText().isEmpty());
        // An end equal to the start shows as no end time.
        const QString endText = _m->endTimeText() == _m->startTimeText() ? QString() : _m->endTimeText();
        _end->setSaved(endText);
    }
    updateGeometry();
}

// ---- TermPickerView -----------------------------------------------------------------------

TermPickerView::TermPickerView(std::optional<QDateTime> begin, std::optional<QDateTime> end, bool showResetButton,
                               std::function<void(std::optional<TermResult>)> onDraftChanged, QWidget *parent)
    : PickerView(parent), _model(begin, end, showResetButton), _onDraft(std::move(onDraftChanged)) {
    // _model lives as long as the picker and carries the term from one tab to the other. The body
    // models _day and _range last only for one build and start from the values _model gives them.
    setObjectName(QStringLiteral("TermPicker"));
    // A screen reader reads the picker as the dialog it is, whether a popover or a centred
    // dialog shows it.
    setAccessibleName(loc(QStringLiteral("pk_date_and_time")));
    kit::a11y::setRole(this, QAccessible::Dialog);
    rebuild();
}

// Sends the present draft, which may be none, to the opener. It runs on edits and tab changes but
// not on the first build, so a picker that was only opened and closed has reported nothing.
void TermPickerView::reportDraft() {
    if (_onDraft) _onDraft(_model.buildResult());
}

void TermPickerView::build(QVBoxLayout *into) {
    // Drops the body model of the tab being left. The handlers of the old widgets hold their own
    // shared copies, so a late signal from one of them still finds its model alive.
    _day.reset();
    _range.reset();
    auto *header = row(16);
    for (int i = 0; i < 2; ++i) {
        auto *tab = plainTextButton(loc(i == 0 ? QStringLiteral("pk_tab_date") : QStringLiteral("pk_tab_period")), this,
                                    20);
        tab->setObjectName(i == 0 ? QStringLiteral("DateTab") : QStringLiteral("PeriodTab"));
        const bool on = _model.tab() == i;
        tab->setFont(kit::kitFont(20, on ? 600 : 500));
        tab->setStyleSheet(
                QStringLiteral(
                        "QPushButton { color: %1; background: transparent; border: none; border-bottom: 2px solid %2; padding: 6px 0; }")
                        .arg(css(on ? accentText() : grey()),
                             on ? css(role(AppColorRole::controlOrange500, accentText()))
                                : QStringLiteral("transparent")));
        connect(tab, &QPushButton::clicked, this, [this, i] {
            // When changeTab() answers false, nothing is reported or rebuilt and the fields keep
            // what is in them. On a change the draft goes out first, then the other body is built
            // from _model.
            if (_model.changeTab(i)) {
                reportDraft();
                rebuild();
            }
        });
        header->addWidget(tab);
    }
    header->addStretch(1);
    auto *noDeadline = plainTextButton(loc(QStringLiteral("pk_no_deadline")), this);
    noDeadline->setObjectName(QStringLiteral("NoDeadlineButton"));
    header->addWidget(noDeadline);
    // The tabs' indicator stands on a hairline across the header's bottom.
    auto *headerColumn = new QVBoxLayout();
    headerColumn->setSpacing(0);
    headerColumn->addLayout(header);
    into->addLayout(headerColumn);
    auto *rule = new QWidget(this);
    rule->setObjectName(QStringLiteral("TermHeaderDivider"));
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::Window, role(AppColorRole::surfaceBorder, grey()));
    rule->setPalette(rulePalette);
    headerColumn->addWidget(rule);

    auto *save = accentButton(loc(QStringLiteral("pk_save")), this);
    save->setObjectName(QStringLiteral("SaveButton"));
    // Brings both buttons in line with _model, so it has to run after the model is updated, never
    // before. The copies in the body's handlers hold plain pointers to the buttons of this build;
    // those are deleted later, not at once, so a call that comes while the layout is being cleared
    // still finds them.
    auto refreshFooter = [this, save, noDeadline] {
        setAccentEnabled(save, _model.saveEnabled());
        // A hidden "No deadline" keeps its place and does nothing.
        const bool shown = _model.resetVisible();
        noDeadline->setEnabled(shown);
        noDeadline->setStyleSheet(
                QStringLiteral("QPushButton { color: %1; background: transparent; border: none; }")
                        .arg(shown ? css(role(AppColorRole::detailGrey500, grey())) : QStringLiteral("transparent")));
    };
    // This button and Save close the route only when the model returns a result; without one the
    // picker stays open. The result travels as a TermResult, the type showDatePickerDialog() looks
    // for.
    connect(noDeadline, &QPushButton::clicked, this, [this] {
        if (auto r = _model.noDeadline()) kit::closeRoute(this, QVariant::fromValue(*r));
    });
    connect(save, &QPushButton::clicked, this, [this] {
        // A time typed but not committed yet is committed (and reported) before the draft is read.
        if (QWidget *f = QApplication::focusWidget(); f && isAncestorOf(f)) f->clearFocus();
        if (auto r = _model.save()) kit::closeRoute(this, QVariant::fromValue(*r));
    });

    if (_model.tab() == TermPickerModel::dateTab) {
        // One model is shared by the body, which edits it, and the callback below, which copies
        // its begin and end into _model. The second constructor argument of the body, false, keeps
        // the end time field.
        _day = std::make_shared<DayBodyModel>(_model.bodyBeginInit(), _model.bodyEndInit(), today());
        auto day = _day;
        into->addWidget(new DayBodyView(
                day, false,
                [this, day, refreshFooter] {
                    _model.updateTermBegin(day->termBegin());
                    _model.updateTermEnd(day->termEnd());
                    reportDraft();
                    refreshFooter();
                },
                this,
                // A whole time typed in the start field turns Save on before it is committed.
                [this, refreshFooter](bool ready) {
                    // The field may report the same state again; only a change needs to reach the
                    // model and the footer.
                    if (ready == _model.timeInputReady()) return;
                    _model.setTimeInputReady(ready);
                    refreshFooter();
                }));
    } else {
        // The period tab edits a range of two days. Both fields, the calendar and the handlers
        // work on this one model, and sync() is the only way its state gets back to the widgets
        // and to _model.
        _range = std::make_shared<RangeBodyModel>(_model.bodyBeginInit(), _model.bodyEndInit());
        auto range = _range;
        auto *fields = row(16);
        auto *start = new MaskedDateEdit(range->startText(), this);
        auto *end = new MaskedDateEdit(range->endText(), this);
        start->setObjectName(QStringLiteral("StartDateField"));
        end->setObjectName(QStringLiteral("EndDateField"));
        start->setPlaceholderText(loc(QStringLiteral("pk_start_date")));
        end->setPlaceholderText(loc(QStringLiteral("pk_end_date")));
        styleField(start);
        styleField(end);
        fields->addWidget(start, 1);
        fields->addWidget(end, 1);
        into->addLayout(fields);
        auto *notice = dateNotice(this);
        into->addWidget(notice);
        auto *calendar = new MonthCalendar(this);
        calendar->setObjectName(QStringLiteral("MonthCalendar"));
        calendar->setRangeMode(true);
        into->addWidget(calendar);
        // Shows the range in the widgets and, when asked to, passes it on. A focused field is
        // skipped so that typing is not overwritten: while the start is typed, only the end field
        // follows the model. The footer comes last because it reads what updateTermBegin() and
        // updateTermEnd() have just set.
        auto sync = [this, range, start, end, calendar, refreshFooter](bool report) {
            if (!start->hasFocus()) start->setText(range->startText());
            if (!end->hasFocus()) end->setText(range->endText());
            // The month to show: the day typed last, else the range's end, else its start.
            calendar->setSelection(range->dayToShow(), range->rangeStart(), range->rangeEnd());
            if (report) {
                _model.updateTermBegin(range->termBegin());
                _model.updateTermEnd(range->termEnd());
                reportDraft();
            }
            refreshFooter();
        };
        calendar->onDayTapped = [range, sync](QDate d) {
            range->tapDay(d);
            sync(true);
        };
        connect(start, &QLineEdit::textEdited, this, [range, sync, notice, start] {
            const QString t = start->text();
            notice->hide();
            // Emptying either field resets the whole range, not just its own end. A text the model
            // does not take returns before sync(), so the calendar and the draft keep their last
            // state.
            if (t.isEmpty()) range->reset();
            else if (!range->startTextChanged(t)) return;
            sync(true);
        });
        connect(end, &QLineEdit::textEdited, this, [range, sync, notice, end] {
            const QString t = end->text();
            notice->hide();
            if (t.isEmpty()) range->reset();
            else if (!range->endTextChanged(t)) return;
            sync(true);
        });
        for (QLineEdit *f : {start, end})
            connect(f, &QLineEdit::editingFinished, this, [f, range, sync, notice] {
                // As in the one-day body: unread text keeps the range and says so.
                if (!f->text().isEmpty() && !tryParseDdMmYyyy(f->text())) {
                    range->keepRange();
                    // Written by hand because sync() skips a focused field, and after Return the
                    // focus is still here. keepRange() comes first, so that the text read back is
                    // that of the kept range.
                    f->setText(f->objectName() == QStringLiteral("StartDateField") ? range->startText()
                                                                                   : range->endText());
                    notice->show();
                    sync(true);
                }
            });
        // The first fill passes false: opening the tab is not an edit and must not replace the
        // opener's draft.
        sync(false);
    }
    into->addWidget(save);
    // Save comes last in the Tab order, after the fields and the calendar it saves (it was made
    // before them).
    QWidget *last = nullptr;
    // The focus chain is a ring through the whole window, so the walk ends when it comes back to
    // this view, and isAncestorOf() leaves out widgets that belong elsewhere. It goes through
    // nested widgets too, which matters for the day body, whose fields are not direct children. If
    // nothing else takes Tab, `last` stays null and the order is left as it is.
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (isAncestorOf(w) && w != save && (w->focusPolicy() & Qt::TabFocus)) last = w;
    if (last) QWidget::setTabOrder(last, save);
    // Building a body does not call its change callback, so the buttons need this call to get
    // their first state.
    refreshFooter();
}

// Shows the term picker, as a popover when there is an anchor and as a centred dialog otherwise,
// and waits for the answer. In the popover the reset button is asked for whatever showResetButton
// says.
QCoro::Task<std::optional<TermResult>> showDatePickerDialog(QWidget *context, std::optional<QDateTime> begin,
                                                            std::optional<QDateTime> end, bool showResetButton,
                                                            bool saveOnDismiss, QWidget *popoverAnchor,
                                                            kit::DesktopSelectorSide side) {
    // One end on the sentinel day is enough to drop both, so the picker opens without a term
    // instead of with half of one.
    if (isOnSentinelDay(begin) || isOnSentinelDay(end)) begin = end = std::nullopt;
    // Shared between the view's callback, which stores each draft, and this coroutine, which reads
    // the last one after the view has closed.
    auto holder = std::make_shared<TermDraftHolder>();
    auto factory = [=](QWidget *parent) -> QWidget * {
        return new TermPickerView(
                begin, end, popoverAnchor ? true : showResetButton,
                [holder](std::optional<TermResult> r) { holder->update(std::move(r)); }, parent);
    };
    // Only the popover is given this flag. For the centred dialog it stays false, so there
    // saveOnDismiss alone decides whether a draft is kept.
    auto escaped = std::make_shared<bool>(false);
    Completer<QVariant> done = popoverAnchor
            ? kit::showBaseDesktopSelector(popoverAnchor, fittingPickerContent(factory), side, false, 375, escaped)
            : kit::showPropertyPickerModal(context, scrollingPickerContent(factory));
    const QVariant v = co_await done;
    std::optional<TermResult> outcome;
    // Only a TermResult counts as an answer. Anything else leaves outcome empty, and the holder
    // then decides from the last draft and the flag it is given.
    if (v.canConvert<TermResult>() && v.isValid()) outcome = v.value<TermResult>();
    // A press outside keeps the last draft; Escape leaves everything as it was.
    co_return holder->resolve(outcome, saveOnDismiss && !*escaped);
}

// ---- TimePickerView -----------------------------------------------------------------------

TimePickerView::TimePickerView(HourMinute time, bool useDial, QWidget *parent, QString title)
    : PickerView(parent), _time(time), _useDial(useDial), _title(std::move(title)) {
    // The time, the mode and the active half are members, so they survive rebuilds: a time set on
    // the dial is still there after switching to the wheels. The time leaves the view only through
    // Save.
    setObjectName(QStringLiteral("TimePicker"));
    rebuild();
}

namespace {
// The time picker writes the time in 24-hour form whatever the language and the desktop say: its
// dial shows the two rings of 24 hours and its hour box two digits.
constexpr HourDialType kDialogFace = HourDialType::twentyFourHourDoubleRing;
QString dialHourText(HourMinute t) { return QStringLiteral("%1").arg(t.hour, 2, 10, QLatin1Char('0')); }

// The hour or minute box above the dial. Up and Down step its value by one, as a screen reader's
// increase and decrease do.
class DialSelectorBox final : public QPushButton {
public:
    using QPushButton::QPushButton;
    std::function<void(int)> onStep;

protected:
    void keyPressEvent(QKeyEvent *e) override {
        // Handled keys return without reaching the base class. A box without onStep treats Up and
        // Down like a plain button.
        if (onStep && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)) {
            onStep(e->key() == Qt::Key_Up ? 1 : -1);
            return;
        }
        QPushButton::keyPressEvent(e);
    }
};

// The time one step from t: the hour box keeps the period on the 12-hour face (12:30 goes down
// to 23:30), the minute box keeps the hour (10:59 goes up to 10:00).
HourMinute steppedTime(HourMinute t, bool hour, int d, HourDialType type) {
    // In C++ the remainder of a negative number is negative, so n is added before the second %: -1
    // with n = 60 gives -1, then 59. On the 12-hour face, 12:30 one step down is 12 + mod(0 - 1,
    // 12) = 23, still in the afternoon. On the other faces hour 0 goes down to 23. Hours and
    // minutes never carry into each other.
    auto mod = [](int a, int n) { return ((a % n) + n) % n; };
    if (!hour) return {t.hour, mod(t.minute + d, 60)};
    if (type == HourDialType::twelveHour)
        return {(t.hour >= 12 ? 12 : 0) + mod(t.hour % 12 + d, 12), t.minute};
    return {mod(t.hour + d, 24), t.minute};
}
} // namespace

// Opens the stepping rule to other code. The picker itself steps with its fixed 24-hour face, so
// the 12-hour case is reached by passing that type here.
HourMinute TimePickerView::stepTime(HourMinute t, bool hour, int d, HourDialType type) {
    return steppedTime(t, hour, d, type);
}

// Draws the dial with its two boxes or a pair of wheels, as _useDial says, then Cancel and Save.
// Both forms write to _time as the user moves them, so Save has nothing to collect.
void TimePickerView::build(QVBoxLayout *into) {
    auto *head = row();
    auto *heading = titleLabel(_title.isEmpty() ? loc(QStringLiteral("pk_time_setting")) : _title, this);
    heading->setObjectName(QStringLiteral("TimePickerTitle"));
    head->addWidget(heading);
    head->addStretch(1);
    auto *toggle = new QToolButton(this);
    toggle->setObjectName(QStringLiteral("ModeSwitch"));
    toggle->setIcon(QIcon(kit::iconPixmap(QStringLiteral("assets/icons/clock.svg"), {24, 24},
                                          _useDial ? grey() : role(AppColorRole::iconOrange500, accentText()))));
    toggle->setIconSize({24, 24});
    toggle->setAutoRaise(true);
    connect(toggle, &QToolButton::clicked, this, [this] {
        _useDial = !_useDial;
        rebuild();
        // The callers open the picker in the mode last chosen, also after a cancel.
        if (locator().isRegistered<SettingsService>()) {
            // The write is started and not awaited, so the switch does not wait for storage.
            // Without a registered settings service the mode still changes for this picker and is
            // just not remembered.
            auto store = locator().get<SettingsService>()->updateParameter(SettingsArgument::useAndroidPicker,
                                                                           qint64(_useDial ? 1 : 0));
            async::detach(std::move(store), QStringLiteral("Time picker mode"));
        }
    });
    head->addWidget(toggle);
    into->addLayout(head);
    if (_useDial) {
        auto *boxes = row(8);
        boxes->addStretch(1);
        // Keeps both boxes at hand for the dial, which is made after them and writes its time into
        // them.
        QPushButton *shown[2] = {nullptr, nullptr};
        for (int i = 0; i < 2; ++i) {
            const bool hour = i == 0;
            auto *b = new DialSelectorBox(hour ? dialHourText(_time) : QStringLiteral("%1").arg(_time.minute, 2, 10, QLatin1Char('0')), this);
            b->setObjectName(hour ? QStringLiteral("HourBox") : QStringLiteral("MinuteBox"));
            b->setAccessibleName(loc(hour ? QStringLiteral("pk_select_hours") : QStringLiteral("pk_select_minutes")) +
                                 QLatin1Char(' ') + b->text());
            b->onStep = [this, hour](int d) {
                // The hand's position is read now, while the old face is still in the tree;
                // build() gives it to the new one.
                if (auto *face = findChild<DialFace *>(QStringLiteral("Dial")))
                    _handFrom = std::make_pair(face->handAngle(), face->handRing());
                // _time changes at once and only the drawing is queued, so fast presses add up:
                // two Up on the minute box at 10:58 give 10:59 and then 10:00, even if no rebuild
                // has run between them. The dial stays in its mode, whichever box is stepped.
                _time = steppedTime(_time, hour, d, kDialogFace);
                // The box that asked is rebuilt: not while its own handler runs.
                QMetaObject::invokeMethod(
                        this,
                        [this, hour] {
                            rebuild();
                            if (auto *again = findChild<QPushButton *>(hour ? QStringLiteral("HourBox")
                                                                              : QStringLiteral("MinuteBox")))
                                again->setFocus();
                        },
                        Qt::QueuedConnection);
            };
            // onStep has to be set before this line, since its present value is what is passed on.
            // Keys and a screen reader thus step the time through the same function.
            kit::a11y::setAdjustable(b, b->onStep);
            kit::a11y::setValue(b, hour ? _time.hour : _time.minute, 0, hour ? 23 : 59, 1);
            shown[i] = b;
            // True for the box whose part the dial is setting. In hour mode the hour box compares
            // true with true and the minute box true with false; in minute mode it is the other
            // way round.
            const bool on = (_mode == HourMinuteMode::hour) == hour;
            // 72 high, not 80: the picker then fits its dialog in a window 720 high.
            b->setFixedSize(96, 72);
            b->setFont(kit::kitFont(56, 400));
            b->setStyleSheet(
                    QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px; }")
                            .arg(css(on ? role(AppColorRole::selectedPickerBackground, kit::withOpacity(accentText(), 0.16))
                                        : role(AppColorRole::pageBackground, kit::surfaceColor())),
                                 css(on ? role(AppColorRole::textPrimaryOrange500, accentText())
                                        : role(AppColorRole::timePickerText, kit::textColor()))));
            connect(b, &QPushButton::clicked, this, [this, hour] {
                // Taken before rebuild() removes this face, so the hand can turn from the hour's
                // place to the minute's, or back, instead of jumping.
                if (auto *face = findChild<DialFace *>(QStringLiteral("Dial")))
                    _handFrom = std::make_pair(face->handAngle(), face->handRing());
                _mode = hour ? HourMinuteMode::hour : HourMinuteMode::minute;
                rebuild();
                // The keys stay with the box chosen: Up and Down step it.
                if (auto *again = findChild<QPushButton *>(hour ? QStringLiteral("HourBox") : QStringLiteral("MinuteBox")))
                    again->setFocus();
            });
            boxes->addWidget(b);
            if (hour) {
                auto *colon = new QLabel(QStringLiteral(":"), this);
                colon->setFont(kit::kitFont(44, 400));
                colon->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::textColor())));
                boxes->addWidget(colon);
            }
        }
        boxes->addStretch(1);
        into->addLayout(boxes);
        auto *dial = new DialFace(_time, this);
        dial->setObjectName(QStringLiteral("Dial"));
        dial->setDialType(kDialogFace);
        dial->setMode(_mode);
        dial->setFixedSize(256, 256);
        // The face built in place of the one before turns its hand on from where that one left it.
        if (_handFrom) dial->turnFrom(_handFrom->first, _handFrom->second);
        // Used once. Left set, it would make the dial of a later rebuild, such as one after the
        // mode switch, start from an old angle.
        _handFrom.reset();
        // The boxes are updated in place, without a rebuild, because that would replace the very
        // face that is reporting. The accessible name and value are set along with the text, since
        // they hold copies of it.
        dial->onTimeChanged = [this, hourBox = shown[0], minuteBox = shown[1]](HourMinute t) {
            _time = t;
            hourBox->setText(dialHourText(t));
            minuteBox->setText(QStringLiteral("%1").arg(t.minute, 2, 10, QLatin1Char('0')));
            hourBox->setAccessibleName(loc(QStringLiteral("pk_select_hours")) + QLatin1Char(' ') + hourBox->text());
            minuteBox->setAccessibleName(loc(QStringLiteral("pk_select_minutes")) + QLatin1Char(' ') +
                                         minuteBox->text());
            kit::a11y::setValue(hourBox, t.hour, 0, 23, 1);
            kit::a11y::setValue(minuteBox, t.minute, 0, 59, 1);
        };
        // Once an hour is chosen the dial goes on to the minutes. The rebuild is queued because
        // this callback runs inside the dial that it replaces.
        dial->onHourSelected = [this, dial] {
            _handFrom = std::make_pair(dial->handAngle(), dial->handRing());
            _mode = HourMinuteMode::minute;
            QMetaObject::invokeMethod(
                    this, [this] { rebuild(); }, Qt::QueuedConnection);
        };
        auto *dialRow = row();
        dialRow->addStretch(1);
        dialRow->addWidget(dial);
        dialRow->addStretch(1);
        into->addLayout(dialRow);
        into->addSpacing(8);
    } else {
        auto *wheels = row(0);
        auto *h = new TimeWheel(23, _time.hour, this);
        auto *m = new TimeWheel(59, _time.minute, this);
        h->setObjectName(QStringLiteral("HourWheel"));
        m->setObjectName(QStringLiteral("MinuteWheel"));
        // Just one wheel is marked active, the one changed last. _hoursActive keeps that choice
        // for the next build.
        h->setActive(_hoursActive);
        m->setActive(!_hoursActive);
        // A report of the value already held changes nothing, not even the active wheel. Otherwise
        // the two marks are switched directly, and both wheels stay in place because nothing is
        // rebuilt.
        h->onChanged = [this, h, m](int v) {
            if (v == _time.hour) return;
            _time.hour = v;
            _hoursActive = true;
            h->setActive(true);
            m->setActive(false);
        };
        m->onChanged = [this, h, m](int v) {
            if (v == _time.minute) return;
            _time.minute = v;
            _hoursActive = false;
            h->setActive(false);
            m->setActive(true);
        };
        auto *colon = new QLabel(QStringLiteral(":"), this);
        colon->setFont(kit::kitFont(56, 400));
        colon->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::textColor())));
        wheels->addWidget(h, 3);
        wheels->addWidget(colon, 0, Qt::AlignVCenter);
        wheels->addWidget(m, 3);
        into->addLayout(wheels);
    }
    auto *actions = row(8);
    auto *cancel = plainTextButton(loc(QStringLiteral("pk_cancel")), this, 16);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->setMinimumHeight(44);
    auto *save = accentButton(loc(QStringLiteral("pk_save")), this);
    save->setObjectName(QStringLiteral("SaveButton"));
    // Closes without a value, which showTimePickerDialog() turns into no answer.
    connect(cancel, &QPushButton::clicked, this, [this] { kit::closeRoute(this); });
    connect(save, &QPushButton::clicked, this, [this] {
        // The answer is a full date and time: today's date, the chosen hour and minute, and the
        // seconds of this moment. Choosing 09:05 at 14:20:37 gives today at 09:05:37, even though
        // that time has passed.
        const QDateTime now = Clock::instance().now();
        kit::closeRoute(this,
                        QDateTime(now.date(), QTime(_time.hour, _time.minute, now.time().second()), Qt::LocalTime));
    });
    actions->addWidget(cancel, 1);
    actions->addWidget(save, 1);
    into->addLayout(actions);
}

QCoro::Task<std::optional<QDateTime>> showTimePickerDialog(QWidget *context, HourMinute time, bool useDial,
                                                           QString title) {
    auto done = kit::showPropertyPickerModal(
            context, [=](QWidget *parent) { return new TimePickerView(time, useDial, parent, title); });
    const QVariant v = co_await done;
    if (!v.isValid()) co_return std::nullopt;
    co_return v.toDateTime();
}

// ---- RepeatPanel --------------------------------------------------------------------------

RepeatPanel::RepeatPanel(const RepeatMap &map, std::function<void(RepeatMap)> onChanged, bool withReset,
                         QWidget *parent, QDate day)
    : PickerView(parent), _draft(RepeatDraft::read(map, day.isValid() ? day : today())),
      _onChanged(std::move(onChanged)), _withReset(withReset) {
    // The draft is read from the map once, for the given day or, if that is not valid, for today.
    // From then on it is the panel's only state: build() draws from it and the handlers write to
    // it.
    setObjectName(QStringLiteral("RepeatPanel"));
    rebuild();
}

// The way an edit that changes the layout goes: alter the draft, report the result, then draw. The
// opener gets the new rule at once, while the rebuild is queued because the call comes from a
// drop-down or cell that the rebuild removes. The interval field does not use it.
void RepeatPanel::change(const std::function<void(RepeatDraft &)> &fn) {
    fn(_draft);
    if (_onChanged) _onChanged(_draft.result());
    QMetaObject::invokeMethod(
            this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void RepeatPanel::build(QVBoxLayout *into) {
    // Reset does not touch the draft; it closes the panel at once with the reset rule as the
    // answer.
    if (_withReset) {
        auto *head = row();
        head->addWidget(titleLabel(loc(QStringLiteral("pk_repeat")), this));
        head->addStretch(1);
        auto *reset = plainTextButton(loc(QStringLiteral("pk_reset")), this);
        reset->setObjectName(QStringLiteral("ResetButton"));
        connect(reset, &QPushButton::clicked, this,
                [this] { kit::closeRoute(this, QVariant::fromValue(RepeatMap::reset())); });
        head->addWidget(reset);
        into->addLayout(head);
    }
    QStringList kinds;
    // The numbers 0 to 4 are turned straight into repeat kinds, so the enum's values have to stay
    // in step with this loop. The choice comes back as the label, and selectRepeatType() finds the
    // kind by it.
    for (int i = 0; i <= 4; ++i) kinds << repeatName(RepeatType(i));
    auto *kind = dropdown(
            kinds, repeatName(_draft.repeatType),
            [this](QString l) { change([l](RepeatDraft &d) { d.selectRepeatType(l); }); }, this);
    kind->setObjectName(QStringLiteral("KindDropdown"));
    into->addWidget(kind);
    const RepeatType t = _draft.repeatType;
    // "Repeat every [- 2 +] weeks": the field keeps what is typed apart from what it publishes;
    // a new interval goes into the draft and to the opener without rebuilding the panel, so the
    // field keeps its focus and text while the user types.
    auto interval = [&](int *value, int max, RepeatType unit) {
        const kit::RepeatIntervalUnit kitUnit = unit == RepeatType::day ? kit::RepeatIntervalUnit::day
                : unit == RepeatType::week                              ? kit::RepeatIntervalUnit::week
                                                                        : kit::RepeatIntervalUnit::month;
        // The callback needs the field, which does not exist until its constructor returns, so it
        // gets a shared holder that is filled afterwards. The holder has a guarded pointer because
        // a rebuild can delete the field before the timer fires; the timer then does nothing.
        auto weak = std::make_shared<QPointer<kit::DesktopRepeatInterval>>();
        auto *field = new kit::DesktopRepeatInterval(
                *value, max, kitUnit,
                [this, value, max, kitUnit, weak](int v) {
                    *value = v;
                    if (_onChanged) _onChanged(_draft.result());
                    // The field takes the stored value back, as from a parent's rebuild.
                    QTimer::singleShot(0, this, [weak, v, max, kitUnit] {
                        if (*weak) (*weak)->setValues(v, max, kitUnit);
                    });
                },
                this);
        *weak = field;
        field->setObjectName(QStringLiteral("RepeatInterval"));
        into->addWidget(field);
    };
    // Tab 0 sets an ordinal and a weekday, tab 1 an exact date. The month and the year kind use
    // the same selectedMonthTab.
    auto tabs = [&] {
        into->addWidget(segmentedTabs(
                {loc(QStringLiteral("pk_schedule")), loc(QStringLiteral("pk_exact_date"))}, _draft.selectedMonthTab,
                [this](int i) { change([i](RepeatDraft &d) { d.selectedMonthTab = i; }); }, this));
    };
    // Two drop-downs side by side, such as an ordinal and a weekday. The draft stores their labels
    // as text, with one pair for months and one for years, and `month` picks the pair. The stored
    // text has to equal a label made here, or the drop-down shows its first entry.
    auto ordinalAndWeekday = [&](bool month) {
        QStringList ordinals, days;
        for (int i = 1; i <= 5; ++i) ordinals << rangeName(i);
        for (int i = 1; i <= 7; ++i) days << weekDayName(i);
        auto *r = row(16);
        r->addWidget(dropdown(
                             ordinals, month ? _draft.valueForEveryMonth : _draft.valueForEveryYear,
                             [this, month](QString l) {
                                 change([l, month](RepeatDraft &d) {
                                     (month ? d.valueForEveryMonth : d.valueForEveryYear) = l;
                                 });
                             },
                             this),
                     1);
        r->addWidget(dropdown(
                             days, month ? _draft.weekDayValueForEveryMonth : _draft.weekDayValueForEveryYear,
                             [this, month](QString l) {
                                 change([l, month](RepeatDraft &d) {
                                     (month ? d.weekDayValueForEveryMonth : d.weekDayValueForEveryYear) = l;
                                 });
                             },
                             this),
                     1);
        into->addLayout(r);
    };
    // Cells count from 0 and days from 1, so the shift is made here in both directions: cell 14 is
    // ticked for day 15, and a tap on it sets 15.
    auto days = [&](int count, int selected, std::function<void(int)> set) {
        QStringList labels;
        for (int i = 1; i <= count; ++i) labels << QString::number(i);
        into->addLayout(cellGrid(
                labels, [selected](int i) { return i + 1 == selected; }, [set](int i) { set(i + 1); }, 7, this));
    };
    // The length of February depends on the year, and a yearly rule names none, so the current
    // year is used: 29 days in 2028, 28 in 2027. The handlers hold a copy because they run after
    // build() has ended.
    const int year = today().year();
    auto monthGrid = [&] {
        QStringList labels;
        // The cells are narrow, six to a row, so only the first three letters are shown:
        // "September" becomes "Sep". A tap works by cell number, not by this text.
        for (int m = 1; m <= 12; ++m) labels << monthName(m).left(3);
        into->addLayout(cellGrid(
                labels, [this](int i) { return i + 1 == _draft.selectedMonthForEveryYear; },
                [this, year](int i) { change([i, year](RepeatDraft &d) { d.selectYearMonth(i + 1, year); }); }, 6,
                this));
    };
    switch (t) {
    case RepeatType::none: break;
    case RepeatType::day: interval(&_draft.dayForEveryDay, 31, RepeatType::day); break;
    case RepeatType::week: {
        interval(&_draft.weekForEveryWeek, 99, RepeatType::week);
        QStringList labels;
        for (int d = 1; d <= 7; ++d) labels << weekDayShortName(d);
        // Unlike the days and months, weekdays are kept in the draft by cell number, 0 to 6,
        // although their names are asked for with 1 to 7. A shift by one here would tick the wrong
        // day.
        into->addLayout(cellGrid(
                labels, [this](int i) { return _draft.selectedDaysForEveryWeek.contains(i); },
                [this](int i) { change([i](RepeatDraft &d) { d.toggleWeekday(i); }); }, 7, this));
        break;
    }
    case RepeatType::month:
        tabs();
        if (_draft.selectedMonthTab == 0) {
            ordinalAndWeekday(true);
            interval(&_draft.monthForEveryMonth, 12, RepeatType::month);
        } else {
            interval(&_draft.monthForEveryMonth, 12, RepeatType::month);
            days(31, _draft.selectedDayForEveryMonth,
                 [this](int v) { change([v](RepeatDraft &d) { d.selectedDayForEveryMonth = v; }); });
        }
        break;
    case RepeatType::year:
        tabs();
        if (_draft.selectedMonthTab == 0) {
            ordinalAndWeekday(false);
            monthGrid();
        } else {
            QStringList months;
            for (int m = 1; m <= 12; ++m) months << monthName(m);
            into->addWidget(dropdown(
                    months, monthName(_draft.selectedMonthForEveryYear),
                    [this, year](QString l) {
                        // The index counts from 0, so 1 is added to get the month. A name that
                        // gives -1 becomes 0 and is dropped by the check below.
                        const int m = monthIndexFromName(l) + 1;
                        if (m >= 1) change([m, year](RepeatDraft &d) { d.selectYearMonth(m, year); });
                    },
                    this));
            // The grid has as many cells as the chosen month has days, so picking another month in
            // the drop-down above changes it with the next rebuild: 30 for April, 31 for May.
            days(daysInMonth(_draft.selectedMonthForEveryYear, year), _draft.selectedDayForEveryYear,
                 [this](int v) { change([v](RepeatDraft &d) { d.selectedDayForEveryYear = v; }); });
        }
        break;
    }
    // The gap is smaller under the grid of days, the last thing shown on the exact date tab. The
    // kind is tested too because the other kinds have no tabs, whatever selectedMonthTab holds.
    into->addSpacing((t == RepeatType::month || t == RepeatType::year) && _draft.selectedMonthTab == 1 ? 12 : 20);
    auto *save = accentButton(loc(QStringLiteral("pk_save")), this);
    save->setObjectName(QStringLiteral("SaveButton"));
    connect(save, &QPushButton::clicked, this, [this] { kit::closeRoute(this, QVariant::fromValue(_draft.result())); });
    into->addWidget(save);
}

QCoro::Task<std::optional<RepeatMap>> showRepeatPickerDialog(QWidget *context, RepeatMap map, bool saveOnDismiss,
                                                             QWidget *popoverAnchor, kit::DesktopSelectorSide side,
                                                             QDate day) {
    // The pointer is shared with the panel's callback and outlives the panel. The optional inside
    // stays empty until the first edit, so a panel that was opened and left alone gives no answer
    // even with saveOnDismiss.
    auto last = std::make_shared<std::optional<RepeatMap>>();
    auto factory = [=](QWidget *parent) -> QWidget * {
        return new RepeatPanel(
                map, [last](RepeatMap m) { *last = std::move(m); }, !popoverAnchor, parent, day);
    };
    auto escaped = std::make_shared<bool>(false);
    Completer<QVariant> done = popoverAnchor
            ? kit::showBaseDesktopSelector(popoverAnchor, fittingPickerContent(factory), side, false, 375, escaped)
            : kit::showPropertyPickerModal(context, factory);
    const QVariant v = co_await done;
    // A rule sent by Save or Reset comes before the last edit. Only without one is the dismissal
    // looked at.
    if (v.isValid() && v.canConvert<RepeatMap>()) co_return v.value<RepeatMap>();
    // A press outside keeps the last edit; Escape leaves the repeat as it was.
    if (saveOnDismiss && *last && !*escaped) co_return **last;
    co_return std::nullopt;
}

// ---- reminders ----------------------------------------------------------------------------

ReminderTimeView::ReminderTimeView(NotifyDetails others, std::optional<QDateTime> start, std::optional<bool> urgently,
                                   bool canDelete, std::function<void(NotifyElement)> onSave,
                                   std::function<void()> onBack, std::function<void()> onDelete, QWidget *parent)
    : PickerView(parent), _model(std::move(others), start, urgently), _canDelete(canDelete), _onSave(std::move(onSave)),
      _onBack(std::move(onBack)), _onDelete(std::move(onDelete)) {
    setObjectName(QStringLiteral("ReminderTimePicker"));
    // A reminder is a single moment, so the same value serves as begin and end. The model is made
    // here and not in build(), so a rebuild of this form would keep the day and time entered.
    _day = std::make_shared<DayBodyModel>(_model.termBegin(), _model.termBegin(), today());
    rebuild();
}

void ReminderTimeView::build(QVBoxLayout *into) {
    auto *head = row();
    if (_onBack) {
        auto *back = plainTextButton(QStringLiteral("‹"), this, 22);
        back->setObjectName(QStringLiteral("BackButton"));
        back->setToolTip(loc(QStringLiteral("pk_back")));
        // Read as what it does, not as its arrow.
        back->setAccessibleName(loc(QStringLiteral("pk_back")));
        connect(back, &QPushButton::clicked, this, [this] { _onBack(); });
        head->addWidget(back);
    }
    head->addWidget(titleLabel(loc(QStringLiteral("pk_date_and_time")), this, 18));
    head->addStretch(1);
    // Needs both the permission and a callback, so the click handler can call _onDelete without
    // checking it again.
    if (_canDelete && _onDelete) {
        auto *del = plainTextButton(loc(QStringLiteral("pk_delete")), this);
        del->setObjectName(QStringLiteral("DeleteButton"));
        connect(del, &QPushButton::clicked, this, [this] { _onDelete(); });
        head->addWidget(del);
    }
    into->addLayout(head);
    auto *save = accentButton(loc(QStringLiteral("pk_save")), this);
    save->setObjectName(QStringLiteral("SaveButton"));
    auto *error = new QLabel(_model.errorText(), this);
    error->setObjectName(QStringLiteral("ErrorText"));
    error->setWordWrap(true);
    error->setFont(kit::kitFont(14, 400));
    error->setStyleSheet(QStringLiteral("color: %1;").arg(css(role(AppColorRole::textRed, Qt::red))));
    // Setting the visibility explicitly also keeps an empty message hidden when rebuild() shows
    // the new children.
    error->setVisible(!_model.errorText().isEmpty());
    // Read out when it appears: the message says why Save did not save.
    kit::a11y::setLiveRegion(error);
    auto day = _day;
    // A time typed but not committed yet counts for Save, which commits it first.
    auto typed = std::make_shared<bool>(false);
    // The body without an end time. Its change callback copies the time text and the begin into
    // _model first, hides a message that was about the earlier input, and sets Save last, since
    // that depends on the other steps. The flag for a typed time is shared because one callback
    // writes it and the other reads it.
    auto *body = new DayBodyView(
            day, true,
            [this, day, save, error, typed] {
                _model.setTimeText(day->startTimeText());
                _model.updateTermBegin(day->termBegin());
                error->hide();
                setAccentEnabled(save, _model.saveEnabled(*typed));
            },
            this,
            [this, save, typed](bool ready) {
                if (*typed == ready) return;
                *typed = ready;
                setAccentEnabled(save, _model.saveEnabled(ready));
            });
    into->addWidget(body);
    into->addWidget(error);
    // The first state of Save, with no time typed yet; the body does not report while it is being
    // built.
    setAccentEnabled(save, _model.saveEnabled(false));
    connect(save, &QPushButton::clicked, this, [this, error, body] {
        // The focus leaves the time field at once, so a typed time is committed and reported.
        if (QWidget *f = QApplication::focusWidget(); f && body->isAncestorOf(f)) f->clearFocus();
        // Has to come after the focus has left the field: committing the typed time runs the
        // body's callback, and that fills timeText(). Checked earlier, a time that was only typed
        // would count as missing.
        if (_model.timeText().isEmpty()) return;
        // Checked against the time of the click, not of the opening. A result goes to the owner
        // and nothing here is touched after that; without one, the model's message is shown and
        // the form stays open.
        if (auto e = _model.choose(Clock::instance().now())) {
            _onSave(*e);
            return;
        }
        error->setText(_model.errorText());
        error->setVisible(!_model.errorText().isEmpty());
        kit::a11y::announceNameChange(error);
    });
    into->addWidget(save);
}

ReminderPickerView::ReminderPickerView(NotifyDetails reminders, bool inlineForm, QWidget *parent)
    : PickerView(parent), _model(std::move(reminders), inlineForm, Clock::instance().now()) {
    setObjectName(QStringLiteral("ReminderPicker"));
    rebuild();
}

void ReminderPickerView::build(QVBoxLayout *into) {
    // The picker has two faces in one view: the form for one reminder while the model has
    // something under edit, otherwise the list. Switching between them means changing the model
    // and building again.
    if (const auto &editing = _model.editing()) {
        // Copied, because the handlers below run later, when the model may no longer hold this
        // edit. It is empty for a new reminder.
        const auto index = editing->index;
        // The callbacks come from buttons inside the form that rebuild() removes, so the work is
        // queued. The model change and the rebuild run in the same step, so the old form is not
        // left showing a changed model.
        auto later = [this](std::function<void()> fn) {
            QMetaObject::invokeMethod(
                    this,
                    [this, fn] {
                        fn();
                        rebuild();
                    },
                    Qt::QueuedConnection);
        };
        // The delete button exists only when index has a value, which is what lets the delete
        // callback read *index without a check. The form gets the other reminders and hands its
        // result back; the list itself is changed only in _model.
        into->addWidget(new ReminderTimeView(
                _model.otherReminders(), editing->start, _model.editedUrgently(), index.has_value(),
                [this, index, later](NotifyElement e) { later([this, e, index] { _model.saveReminder(e, index); }); },
                [this, later] { later([this] { _model.backToList(); }); },
                [this, index, later] { later([this, index] { _model.removeReminder(*index); }); }, this));
        return;
    }
    auto *head = row();
    head->addWidget(_model.inlineForm() ? hintLabel(loc(QStringLiteral("pk_date_and_time")), this, 14)
                                        : titleLabel(loc(QStringLiteral("pk_notifications")), this));
    head->addStretch(1);
    if (_model.resetAllVisible()) {
        auto *reset = plainTextButton(loc(QStringLiteral("pk_reset_all")), this);
        reset->setObjectName(QStringLiteral("ResetAllButton"));
        connect(reset, &QPushButton::clicked, this,
                [this] { kit::closeRoute(this, QVariant::fromValue(ReminderListModel::resetAll())); });
        head->addWidget(reset);
    }
    into->addLayout(head);
    auto *group = new QWidget(this);
    group->setObjectName(QStringLiteral("ReminderGroup"));
    group->setAttribute(Qt::WA_StyledBackground);
    group->setStyleSheet(QStringLiteral("#ReminderGroup { background: %1; border-radius: 12px; }")
                                 .arg(css(role(AppColorRole::secondarySurfaceBackground, kit::surfaceColor()))));
    auto *col = new QVBoxLayout(group);
    col->setContentsMargins(12, 4, 4, 4);
    col->setSpacing(0);
    const auto &list = _model.reminders();
    // The handlers capture the row's position, which holds only until the list changes: with row 0
    // removed, the former row 1 becomes row 0. This is why a removal is followed by a rebuild that
    // numbers the rows again.
    for (int i = 0; i < list.size(); ++i) {
        auto *r = row(8);
        auto *icon = new kit::SvgIcon(QStringLiteral("assets/icons/bell.svg"), {20, 20}, group);
        icon->setTintRole(AppColorRole::iconOrange500);
        r->addWidget(icon);
        // Its day as a term's title reads it ("Today, 14:45", "12 March, 09:00").
        auto *text = new QPushButton(DateFormatService::getDate(list[i].date, list[i].date), group);
        text->setObjectName(QStringLiteral("ReminderRow%1").arg(i));
        text->setFlat(true);
        text->setFont(kit::kitFont(16, 400));
        text->setMinimumHeight(46);
        text->setStyleSheet(
                QStringLiteral("QPushButton { text-align: left; color: %1; border: none; background: transparent; }")
                        .arg(css(kit::textColor())));
        connect(text, &QPushButton::clicked, this, [this, i] {
            _model.editReminder(i);
            rebuild();
        });
        r->addWidget(text, 1);
        if (list[i].urgently) {
            auto *tag = new QLabel(loc(QStringLiteral("pk_urgent")).toUpper(), group);
            tag->setFont(kit::kitFont(11, 600));
            tag->setFixedHeight(20);
            tag->setAlignment(Qt::AlignCenter);
            tag->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 4px; padding: 0 6px;")
                                       .arg(css(accentText())));
            r->addWidget(tag, 0, Qt::AlignVCenter);
        }
        auto *remove = plainTextButton(QStringLiteral("✕"), group, 14);
        remove->setObjectName(QStringLiteral("RemoveReminder%1").arg(i));
        remove->setFixedSize(32, 32);
        // Said as what it does (the cross is no word).
        remove->setToolTip(loc(QStringLiteral("pk_delete")));
        remove->setAccessibleName(loc(QStringLiteral("pk_delete")));
        connect(remove, &QPushButton::clicked, this, [this, i] {
            _model.removeReminder(i);
            // Queued because the click comes from a button in the row that is about to go.
            QMetaObject::invokeMethod(
                    this, [this] { rebuild(); }, Qt::QueuedConnection);
        });
        r->addWidget(remove);
        col->addLayout(r);
        // Drawn after the last row as well, where it parts the list from the Add button. With no
        // reminders there is no line.
        auto *divider = new QWidget(group);
        divider->setFixedHeight(1);
        divider->setAutoFillBackground(true);
        QPalette pal = divider->palette();
        pal.setColor(QPalette::Window, role(AppColorRole::surfaceBorder, grey()));
        divider->setPalette(pal);
        col->addWidget(divider);
    }
    auto *addButton = new QPushButton(QStringLiteral("+  ") + loc(QStringLiteral("pk_add")), group);
    addButton->setObjectName(QStringLiteral("AddReminderButton"));
    addButton->setFlat(true);
    addButton->setMinimumHeight(44);
    addButton->setFont(kit::kitFont(16, 500));
    addButton->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; color: %1; border: none; background: transparent; }")
                    .arg(css(accentText())));
    // Adds nothing to the list yet. The model opens an edit, the rebuild shows the form for it,
    // and the reminder is stored when that form is saved.
    connect(addButton, &QPushButton::clicked, this, [this] {
        _model.openTimePicker();
        rebuild();
    });
    col->addWidget(addButton);
    into->addWidget(group);
    into->addWidget(titleLabel(loc(QStringLiteral("pk_notifications_before")), this, 14));
    into->addWidget(hintLabel(loc(QStringLiteral("pk_notifications_hint")), this, 13));
    auto *save = accentButton(loc(QStringLiteral("pk_save")), this);
    save->setObjectName(QStringLiteral("SaveButton"));
    // Changes to the list live only in _model until this click. Closing the picker any other way
    // than Save or Reset all drops them.
    connect(save, &QPushButton::clicked, this, [this] { kit::closeRoute(this, QVariant::fromValue(_model.save())); });
    into->addWidget(save);
}

// Shows the reminders as a popover at the anchor or, without one, as a centred dialog, with the
// inline form in both cases. No draft or Escape flag is needed here, unlike for the term and the
// repeat, because every dismissal has the same outcome.
QCoro::Task<std::optional<NotifyDetails>> showReminderPicker(QWidget *context, NotifyDetails reminders,
                                                             QWidget *popoverAnchor, kit::DesktopSelectorSide side) {
    auto factory = [=](QWidget *parent) -> QWidget * { return new ReminderPickerView(reminders, true, parent); };
    Completer<QVariant> done = popoverAnchor
            ? kit::showBaseDesktopSelector(popoverAnchor, fittingPickerContent(factory), side, false)
            : kit::showPropertyPickerModal(context, factory);
    const QVariant v = co_await done;
    // Dismissed without an answer: the reminders stay as they are.
    if (!v.isValid() || !v.canConvert<NotifyDetails>()) co_return std::nullopt;
    co_return v.value<NotifyDetails>();
}

} // namespace vel::pickers
