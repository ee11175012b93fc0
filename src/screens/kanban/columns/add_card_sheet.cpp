/*
 * Builds the sheet for adding a card to a kanban column and decides when the typed text becomes a
 * stored card. Enter in the name field and the create button both lead to submitCard, which either
 * writes the card itself and keeps the sheet open for the next one, or closes the sheet and leaves
 * the write to the close guard. That guard, installed by showAddCardSheet, runs saveOnClose, so
 * closing with a name typed also stores the card unless cancel was used. The flags _submitting,
 * _creating, _closing and _cancelled keep the two writing paths from storing a card twice, and
 * refresh derives the button states from them.
 */
#include "screens/kanban/columns/add_card_sheet.h"

#include "core/async/abandoned.h"
#include "core/async/async.h"
#include "core/extensions/string_extension.h"
#include "core/utils/logger/logger.h"
#include "data/services/settings_service/settings_service.h"
#include "domain/bloc/add_card/add_card_cubit.h"
#include "screens/kanban/columns/column_sheets.h"
#include "screens/widgets/base/base_controls.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/custom/custom_buttons.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QPointer>
#include <QVBoxLayout>

namespace vel::kanban_ui {

namespace {

// The key is read as Latin-1, so keys have to stay plain ASCII.
QString acText(const char *key) { return kit::loc(QString::fromLatin1(key)); }

// A plain text field that grows with its text, with a hint.
QPlainTextEdit *cardField(const QString &hint, double pixelSize, int weight, QWidget *parent) {
    auto *f = new QPlainTextEdit(parent);
    f->setPlaceholderText(hint);
    f->setFont(kit::kitFont(pixelSize, weight));
    f->setFrameShape(QFrame::NoFrame);
    // Tab moves on to the next control instead of putting a tab character into the text.
    f->setTabChangesFocus(true);
    f->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    f->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    f->document()->setDocumentMargin(2);
    auto fit = [f, pixelSize] {
        const int lines =
                std::max(1, f->document()->blockCount() + f->document()->lineCount() - f->document()->blockCount());
        // Growth stops at eight lines. With the scroll bars off, longer text is reached by moving
        // the caret. The floor on the next line is the font size plus 14, so a 20 pixel name field
        // is never lower than 34.
        const int h = int(QFontMetricsF(f->font()).lineSpacing() * std::min(lines, 8) + 10);
        f->setFixedHeight(std::max(h, int(pixelSize + 14)));
    };
    // The field itself is the context object, so the connection ends with it. The direct call
    // below sets the height before any text is typed.
    QObject::connect(f, &QPlainTextEdit::textChanged, f, fit);
    fit();
    return f;
}

// A chip of the property strip: an icon and a label in a rounded outline.
class AddCardChip : public QAbstractButton {
public:
    AddCardChip(QString icon, QString label, QWidget *parent)
        : QAbstractButton(parent), _icon(std::move(icon)), _label(std::move(label)) {
        setCursor(Qt::PointingHandCursor);
        // Hover tracking makes Qt repaint the chip when the pointer enters or leaves, which keeps
        // the underMouse() fill in paintEvent current.
        setAttribute(Qt::WA_Hover);
        setFixedHeight(32);
        // The 50 covers what paintEvent places around the label: 36 before the text and 8 after
        // it, with 6 to spare. A label 60 wide gives a chip of at least 110 and a text area of 66.
        // Change these numbers together.
        setMinimumWidth(int(QFontMetricsF(kit::kitFont(14)).horizontalAdvance(_label)) + 50);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kit::role(AppColorRole::controlOutline, kit::hintColor()), 1));
        p.setBrush(underMouse() ? kit::withOpacity(kit::primaryColor(), 0.08) : QColor(Qt::transparent));
        // The half pixel inset puts the one pixel outline on pixel centres, so it is sharp and not
        // cut off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        kit::paintIcon(p, QRectF(10, 6, 20, 20), _icon, QSize(20, 20), kit::iconColor());
        p.setPen(kit::textColor());
        p.setFont(kit::kitFont(14));
        p.drawText(QRectF(36, 0, width() - 44, height()), Qt::AlignVCenter, _label);
    }

private:
    QString _icon, _label;
};

// The create button of the header: emphasised, its check in the success colour, while a card can
// be created; muted and grey otherwise.
class AddCardCreateButton : public QAbstractButton {
public:
    explicit AddCardCreateButton(QWidget *parent) : QAbstractButton(parent) {
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Enabling and disabling comes from AddCardSheet::refresh. The cursor has to be switched here
    // because it was set explicitly in the constructor and does not follow the enabled state by
    // itself.
    void changeEvent(QEvent *e) override {
        if (e->type() == QEvent::EnabledChange) {
            setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
            update();
        }
        QAbstractButton::changeEvent(e);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isEnabled();
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor fill =
                kit::role(on ? AppColorRole::creationHeaderButtonBackground : AppColorRole::mutedSurfaceBackground,
                          kit::surfaceColor());
        const QColor border =
                kit::role(on ? AppColorRole::creationHeaderButtonBorder : AppColorRole::elevatedSurfaceBorder,
                          kit::withOpacity(kit::textColor(), 0.15));
        p.setPen(QPen(border, 1));
        p.setBrush(isDown() ? fill.darker(108) : fill);
        p.drawEllipse(r);
        const QColor icon = on ? kit::role(AppColorRole::taskCreationSuccessText, kit::primaryColor())
                               : kit::role(AppColorRole::textGrey200, kit::hintColor());
        kit::paintIcon(p, QRectF(rect()), QStringLiteral("assets/icons/add_card_check.svg"), QSize(40, 40), icon);
    }
};

} // namespace

// The cubit is shared, so a running creation can keep it beyond the sheet. The settings pointer is
// not owned and may be null, in which case continuous() reports false.
AddCardSheet::AddCardSheet(Board board, QString columnName, std::shared_ptr<AddCardCubit> cubit,
                           SettingsService *settings, QWidget *parent)
    : QWidget(parent), _board(std::move(board)), _cubit(std::move(cubit)), _settings(settings) {
    setObjectName(QStringLiteral("AddCardSheet"));
    applySheetColours(this);
    setMinimumWidth(560);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(20, 16, 20, 20);
    col->setSpacing(6);
    // The header: cancel, the column, create.
    auto *header = new QHBoxLayout();
    header->setSpacing(10);
    _cancel = kit::creationHeaderButton(
            kit::iconColor(), QStringLiteral("assets/icons/task_properties_close.svg"),
            QStringLiteral("add-card-close"), acText("ac_cancel"), [this] { cancel(); }, 24, false, this);
    header->addWidget(_cancel);
    auto *columnIcon = new QLabel(this);
    columnIcon->setPixmap(kit::iconPixmap(QStringLiteral("assets/icons/card_properties_column.svg"), QSize(20, 20),
                                          kit::iconColor(), devicePixelRatioF()));
    header->addWidget(columnIcon);
    auto *columnLabel = new QLabel(this);
    columnLabel->setObjectName(QStringLiteral("AddCardColumnName"));
    columnLabel->setFont(kit::kitFont(15, 500));
    // The name is shortened once, to 360 pixels, and is not measured again when the sheet is
    // resized.
    columnLabel->setText(QFontMetricsF(columnLabel->font()).elidedText(columnName, Qt::ElideRight, 360));
    header->addWidget(columnLabel, 1);
    _create = new AddCardCreateButton(this);
    _create->setObjectName(QStringLiteral("add-card-create"));
    _create->setAccessibleName(acText("ac_add_card"));
    // The click starts a coroutine nobody waits for, so submitCard has to report a failed save on
    // the sheet itself.
    connect(_create, &QAbstractButton::clicked, this,
            [this] { async::detach(submitCard(), QStringLiteral("[AddCard] create")); });
    header->addWidget(_create);
    col->addLayout(header);
    // The fields.
    _name = cardField(acText("ac_enter_card_name"), 20, 600, this);
    _name->setObjectName(QStringLiteral("AddCardName"));
    // The sheet's eventFilter sees the key presses first, which is how Enter creates the card
    // instead of breaking the line.
    _name->installEventFilter(this);
    col->addWidget(_name);
    // The description's hint shows only while it has the focus.
    _description = cardField(QString(), 15, 400, this);
    _description->setObjectName(QStringLiteral("AddCardDescription"));
    _description->installEventFilter(this);
    col->addWidget(_description);
    _budgetRow = new QLabel(this);
    _budgetRow->setObjectName(QStringLiteral("AddCardBudgetRow"));
    _budgetRow->setFont(kit::kitFont(14));
    col->addWidget(_budgetRow);
    _error = new QLabel(this);
    _error->setObjectName(QStringLiteral("AddCardError"));
    _error->setFont(kit::kitFont(13));
    QPalette pal = _error->palette();
    pal.setColor(QPalette::WindowText, kit::role(AppColorRole::detailPrimaryRed500, QColor(0xE5, 0x39, 0x35)));
    _error->setPalette(pal);
    _error->hide();
    col->addWidget(_error);
    // The property strip: the budget (the other properties come with their pickers).
    auto *strip = new QHBoxLayout();
    strip->setObjectName(QStringLiteral("add-card-property-strip"));
    _budgetChip = new AddCardChip(QStringLiteral("assets/icons/budget.svg"), acText("ac_budget"), this);
    _budgetChip->setObjectName(QStringLiteral("AddCardBudgetChip"));
    strip->addWidget(_budgetChip);
    strip->addStretch(1);
    col->addSpacing(6);
    col->addLayout(strip);

    // Just the name decides whether a card can be created, so the description needs no such
    // connection.
    connect(_name, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
    connect(_budgetChip, &QAbstractButton::clicked, this, [this] {
        // The budget: whole units, up to 10 digits.
        QPointer<AddCardSheet> self(this);
        kit::showCustomAlertDialog(this, [self](QWidget *parent) -> QWidget * {
            auto *box = new QWidget(parent);
            box->setObjectName(QStringLiteral("AddCardBudgetDialog"));
            auto *l = new QVBoxLayout(box);
            auto *title = new QLabel(acText("ac_set_budget"), box);
            title->setFont(kit::kitFont(18, 600));
            l->addWidget(title);
            auto *edit = new QLineEdit(box);
            edit->setObjectName(QStringLiteral("AddCardBudgetField"));
            edit->setPlaceholderText(acText("ac_enter_budget"));
            // Ten digits reach 9999999999, which is beyond 32 bits, hence toLongLong in the save
            // handler. An empty field is accepted too and converts to 0, which refresh treats as
            // no budget and hides the row.
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,10}")), edit));
            l->addWidget(edit);
            auto *save = new kit::BaseAppButton(acText("ac_save"),
                                                {.onPressed =
                                                         [self, edit] {
                                                             if (self) self->setBudget(edit->text().toLongLong());
                                                             kit::closeRoute(edit);
                                                         }},
                                                box);
            save->setObjectName(QStringLiteral("AddCardBudgetSave"));
            l->addWidget(save);
            // Enter goes through the button's click, so keyboard and mouse share one handler.
            QObject::connect(edit, &QLineEdit::returnPressed, save, &QAbstractButton::click);
            edit->setFocus();
            return box;
        });
    });
    // This has to come last: refresh touches both header buttons and the budget row, so they must
    // exist by now.
    refresh();
}

void AddCardSheet::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Typing goes to the name as soon as the sheet is there (the dialog leaves a field of its
    // content the focus it took while being shown).
    if (!_focusedOnce) {
        // Showing the sheet again later leaves the focus where the user had put it.
        _focusedOnce = true;
        _name->setFocus(Qt::OtherFocusReason);
    }
}

// Coroutines that are still suspended hold their own copy of this flag and read it after resuming,
// before they touch a member.
AddCardSheet::~AddCardSheet() { *_alive = false; }

// A name made of spaces or line breaks counts as empty, so it neither enables the create button
// nor gets stored on close.
bool AddCardSheet::hasName() const { return !_name->toPlainText().trimmed().isEmpty(); }

// Whether the sheet stays open after a card is created. It is read at each submit, so a changed
// setting applies to the next card. Without settings, or when reading throws, the answer is false:
// one card, then the sheet closes.
bool AddCardSheet::continuous() const {
    if (!_settings) return false;
    try {
        return _settings->get<qint64>(SettingsArgument::continuousCreateTasks) == 1;
    } catch (const std::exception &) {
        return false;
    }
}

// Brings the controls in line with the flags and the cubit's budget. Call it after changing
// _submitting, _closing or the budget, since nothing else updates the buttons. Both buttons are
// off while a card is being submitted or the sheet is closing.
void AddCardSheet::refresh() {
    _create->setEnabled(hasName() && !_submitting && !_closing);
    _cancel->setEnabled(!_submitting && !_closing);
    const qint64 budget = _cubit ? _cubit->state().budget : 0;
    _budgetRow->setVisible(budget != 0);
    _budgetRow->setText(acText("ac_budget") + QStringLiteral(": ") + formatCardBudget(budget));
}

void AddCardSheet::setBudget(qint64 budget) {
    if (_cubit) _cubit->setBudget(budget);
    refresh();
}

bool AddCardSheet::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _description && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        _description->setPlaceholderText(event->type() == QEvent::FocusIn ? acText("ac_description") : QString());
    // Enter is swallowed in the name field, held repeats included, so typing it never adds a line
    // there. In the description it still starts a new line.
    if (watched == _name && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // A held Enter repeats: only the first press counts.
            if (!k->isAutoRepeat()) async::detach(submitCard(), QStringLiteral("[AddCard] create"));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Handles one press of create or Enter. The check and the setting of _submitting happen before the
// first suspension, so a second press during a save returns at once. Enter does not depend on the
// button being enabled, which is why the name is checked again here.
QCoro::Task<> AddCardSheet::submitCard() {
    if (!hasName() || _submitting || _closing) co_return;
    const bool cont = continuous();
    logger().debug(QStringLiteral("[AddCard] Создание: continuous=") +
                   (cont ? QStringLiteral("true") : QStringLiteral("false")));
    _submitting = true;
    refresh();
    // Both are locals of the coroutine, so they stay readable even if the sheet is destroyed
    // during the await below.
    auto alive = _alive;
    QPointer<AddCardSheet> self(this);
    std::exception_ptr failure;
    if (!cont) {
        // Closing runs the guard, which writes the card.
        kit::closeRoute(this);
    } else {
        // Tells saveOnClose that this card is already being written. Closing the sheet meanwhile
        // then lets it go without creating the same card again.
        _creating = true;
        try {
            auto cubit = _cubit; // the holder outlives a sheet closed meanwhile
            auto create =
                    cubit->createCard(cleanedText(_name->toPlainText()), cleanedText(_description->toPlainText()));
            co_await std::move(create);
            if (*alive && self) {
                // The fields are emptied after the write has succeeded, so a failed card keeps its
                // text for another try.
                _name->clear();
                _description->clear();
            }
        } catch (const async::Abandoned &) {
            // Passed on instead of being recorded as a failed save. It leaves the coroutine at
            // once, without reaching the code below that uses the sheet.
            throw;
        } catch (...) {
            // Kept for later because the sheet may be gone by now; the message is set once that
            // has been checked.
            failure = std::current_exception();
        }
    }
    if (*alive && self) {
        _creating = false;
        // The closing path gets here too. If saveOnClose has set _closing by then, refresh still
        // keeps the buttons off.
        _submitting = false;
        if (failure) {
            _error->setText(acText("ac_card_not_saved"));
            _error->show();
        }
        refresh();
    }
    logger().debug(QStringLiteral("[AddCard] Обработчик создания завершён"));
}

// Answers the close guard: true lets the sheet go, false keeps it open. A further call while the
// first is still saving returns true without creating another card.
QCoro::Task<bool> AddCardSheet::saveOnClose() {
    if (_closing) co_return true;
    _closing = true;
    refresh();
    logger().debug(QStringLiteral("[AddCard] Закрытие: cancelled=%1, hasName=%2, submitting=%3")
                           .arg(_cancelled ? QStringLiteral("true") : QStringLiteral("false"),
                                hasName() ? QStringLiteral("true") : QStringLiteral("false"),
                                _submitting ? QStringLiteral("true") : QStringLiteral("false")));
    // Three cases close without writing: the user cancelled, the name is blank (a description
    // alone is dropped), or submitCard is already storing the card. With the name "Milk" and none
    // of these, the card is created below before the sheet goes.
    if (_cancelled || !hasName() || _creating) co_return true;
    auto alive = _alive;
    try {
        auto cubit = _cubit;
        auto create = cubit->createCard(cleanedText(_name->toPlainText()), cleanedText(_description->toPlainText()));
        co_await std::move(create);
    } catch (const std::exception &) {
        // The card is not stored: the sheet stays, says so, and the next close tries again.
        if (*alive) {
            // Without this reset the next close would return early with true and the card would be
            // lost. It also lets refresh enable the buttons again.
            _closing = false;
            _submitting = false;
            _error->setText(acText("ac_card_not_saved"));
            _error->show();
            refresh();
        }
        co_return false;
    }
    co_return true;
}

void AddCardSheet::cancel() {
    // Set before the route is closed, because the guard started by closing reads it to skip the
    // save.
    _cancelled = true;
    kit::closeRoute(this);
}

namespace {
QCoro::Task<bool> guardAddCardSheet(std::shared_ptr<QPointer<AddCardSheet>> sheet) {
    // The pointer is null before the sheet has been built and after it was destroyed. There is
    // nothing to save then, so closing may go on.
    if (!*sheet) co_return true;
    auto save = (*sheet)->saveOnClose();
    co_return co_await std::move(save);
}
} // namespace

Completer<QVariant> showAddCardSheet(QWidget *context, const Board &board, const QString &columnName,
                                     std::shared_ptr<AddCardCubit> cubit, SettingsService *settings) {
    // The guard is set up before the sheet exists, so both lambdas share this holder. It starts
    // empty and the content builder fills it in; being a QPointer, it turns null again when the
    // sheet is deleted.
    auto sheet = std::make_shared<QPointer<AddCardSheet>>();
    kit::PropertiesOptions o;
    o.desktopFitContent = true;
    o.onWillPop = [sheet](QVariant) { return guardAddCardSheet(sheet); };
    return kit::showPropertiesModal(
            context,
            [=](QWidget *parent) -> QWidget * {
                // The builder captured copies of the board, the name and the cubit holder, so it
                // does not rely on the caller's references still being valid when it runs.
                auto *s = new AddCardSheet(board, columnName, cubit, settings, parent);
                *sheet = s;
                return s;
            },
            o);
}

} // namespace vel::kanban_ui
