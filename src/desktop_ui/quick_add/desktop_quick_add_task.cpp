#include "desktop_ui/quick_add/desktop_quick_add_task.h"

#include "core/utils/logger/logger.h"

#include "core/async/async.h"
#include "core/theme/theme_manager.h"
#include "desktop_ui/menus/desktop_dropdown.h"
#include "desktop_ui/pickers/desktop_pickers.h"
#include "desktop_ui/quick_add/creation_settings_view.h"
#include "desktop_ui/quick_add/quick_add_chip.h"
#include "desktop_ui/quick_add/quick_add_files.h"
#include "desktop_ui/quick_add/quick_add_navigation_guard.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/key_hold.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/live_look.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/kit/typing_watch.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace vel::quick_add {

namespace {

QuickAddServices withRawDescription(QuickAddServices s) {
    s.cleanDescription = false;
    return s;
}

ElidingTextEdit *textField(const QString &objectName, double pixelSize, int weight, QWidget *parent) {
    auto *f = new ElidingTextEdit(parent);
    f->setObjectName(objectName);
    f->setFrameShape(QFrame::NoFrame);
    f->setTabChangesFocus(true);
    f->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    f->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    f->setFont(kit::kitFont(pixelSize, weight));
    f->document()->setDocumentMargin(2);
    f->viewport()->setAutoFillBackground(false);
    // The form draws the fields itself: the window's text-field frame and padding would take the
    // room the lines are measured for and cut the text.
    f->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; padding: 0; }"));
    return f;
}

// Keeps a text field as tall as its lines, up to maxLines.
void fitLines(QPlainTextEdit *f, int maxLines) {
    const int lineHeight = QFontMetrics(f->font()).lineSpacing();
    int lines = 0;
    for (QTextBlock b = f->document()->begin(); b.isValid(); b = b.next())
        lines += b.layout() && b.layout()->lineCount() > 0 ? b.layout()->lineCount() : 1;
    lines = std::clamp(lines, 1, maxLines);
    f->setFixedHeight(lines * lineHeight + 8);
}

QString txt(const char *key) { return kit::loc(QString::fromLatin1(key)); }

// The 56-pixel end of the chip row that holds the send button: it fades the chips scrolled under
// it into the card's colour.
class QuickAddSendFade final : public QWidget {
public:
    static constexpr int kWidth = 56;
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const QColor card = kit::role(AppColorRole::surfaceBackground);
        QColor clear = card;
        clear.setAlpha(0);
        QLinearGradient fade(0, 0, width(), 0);
        fade.setColorAt(0, clear);
        fade.setColorAt(0.4, card);
        fade.setColorAt(1, card);
        p.fillRect(rect(), fade);
    }
};

} // namespace

QToolButton *iconButton(const QString &asset, const QString &tooltip, const QString &objectName, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(32, 32);
    b->setIconSize(QSize(24, 24));
    b->setIcon(QIcon(kit::iconPixmap(asset, QSize(24, 24), kit::role(AppColorRole::iconGrey500), 2.0)));
    return b;
}

QIcon sendIcon(bool enabled) {
    QPixmap pm(64, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(enabled ? kit::role(AppColorRole::iconPrimaryOrange500) : kit::role(AppColorRole::iconGrey300));
    p.drawEllipse(QRectF(2, 2, 60, 60));
    QPen pen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawLine(QPointF(32, 46), QPointF(32, 18));
    p.drawLine(QPointF(20, 30), QPointF(32, 18));
    p.drawLine(QPointF(44, 30), QPointF(32, 18));
    p.end();
    pm.setDevicePixelRatio(2.0);
    return QIcon(pm);
}

int DesktopQuickAddTask::foldedHeight() {
    // The margins above and below the card and inside it, and the name's one line (as its field
    // is fitted to it) beside the buttons.
    const int name = QFontMetrics(kit::kitFont(16, 600)).lineSpacing() + 8;
    return 2 * (8 + 8) + std::max(32, name);
}

DesktopQuickAddTask::DesktopQuickAddTask(QuickAddServices services, TaskArgument argument, QWidget *parent)
    : QWidget(parent), _services(withRawDescription(services)), _argument(std::move(argument)),
      _settings(services.settings.get<TaskCreationSettings>(SettingsArgument::taskCreationSettings)) {
    setObjectName(QStringLiteral("mac-quick-add"));
    kit::TypingWatch::instance(); // the row's fold waits for the typing to stop
    setAttribute(Qt::WA_StyledBackground, false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8 + 12, 8 + 8, 8 + 12, 8 + 8);
    outer->setSpacing(4);

    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    _plus = iconButton(QStringLiteral("assets/icons/add.svg"), txt("qa_add_task"), QStringLiteral("mac-quick-add-plus"),
                       this);
    _plus->setIcon(QIcon(kit::iconPixmap(QStringLiteral("assets/icons/add.svg"), QSize(24, 24),
                                         kit::role(AppColorRole::macQuickAddIcon), 2.0)));
    _name = textField(QStringLiteral("mac-quick-add-name"), 16, 600, this);
    _close = iconButton(QStringLiteral("assets/icons/close.svg"), txt("qa_close"),
                        QStringLiteral("mac-quick-add-close"), this);
    top->addWidget(_plus, 0, Qt::AlignTop);
    top->addWidget(_name, 1);
    top->addWidget(_close, 0, Qt::AlignTop);
    outer->addLayout(top);

    _description = textField(QStringLiteral("mac-quick-add-description"), 14, 400, this);
    outer->addWidget(_description);

    // The attached files, each to be seen and taken away again before the task is sent.
    _files = new QuickAddFiles(this);
    _files->onRemove = [this](const QString &uid) {
        if (_session) _session->files().removeFile(uid);
    };
    outer->addWidget(_files);

    _lower = new QWidget(this);
    _lower->setFixedHeight(36);
    auto *lower = new QHBoxLayout(_lower);
    lower->setContentsMargins(0, 0, 0, 0);
    lower->setSpacing(6);
    _more = iconButton(QStringLiteral("assets/icons/add.svg"), txt("qa_more"),
                       QStringLiteral("add-task-properties-menu"), _lower);
    _more->setFocusPolicy(Qt::TabFocus);
    lower->addWidget(_more);
    // The chips keep their natural width and scroll sideways (the wheel turns them) when the
    // row is narrower than they are.
    _chipScroll = new QScrollArea(_lower);
    _chipScroll->setObjectName(QStringLiteral("mac-quick-add-chips"));
    _chipScroll->setFrameShape(QFrame::NoFrame);
    _chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip is as wide as its chips (never squeezed to the view); the view shows a part.
    _chipScroll->setWidgetResizable(false);
    _chipScroll->setFixedHeight(36);
    // Tab stops at each chip, not at the strip that holds them (a stop without a use of its own).
    _chipScroll->setFocusPolicy(Qt::NoFocus);
    _chipScroll->viewport()->setAutoFillBackground(false);
    _chipScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    auto *strip = new QWidget(_chipScroll);
    strip->setObjectName(QStringLiteral("mac-quick-add-chip-strip"));
    strip->setAutoFillBackground(false);
    strip->setAttribute(Qt::WA_TranslucentBackground);
    _chips = new QHBoxLayout(strip);
    _chips->setContentsMargins(0, 2, QuickAddSendFade::kWidth + 4, 2);
    _chips->setSpacing(6);
    _chips->setSizeConstraint(QLayout::SetFixedSize);
    _chipScroll->setWidget(strip);
    strip->setAutoFillBackground(false); // setWidget turned it on
    _chipScroll->viewport()->installEventFilter(this);
    lower->addWidget(_chipScroll, 1);
    // The chips run to the row's right end, under the fading end that holds the send button;
    // the strip's end is free for as wide as it and a focus ring, so the last chip scrolls out
    // from under it.
    _sendFade = new QuickAddSendFade(_lower);
    _sendFade->setObjectName(QStringLiteral("mac-quick-add-send-area"));
    _lower->installEventFilter(this);
    _send = new QToolButton(_sendFade);
    _send->setObjectName(QStringLiteral("mac-quick-add-submit"));
    _send->setAutoRaise(true);
    _send->setFixedSize(32, 32);
    _send->setIconSize(QSize(28, 28));
    _send->setFocusPolicy(Qt::NoFocus);
    _send->setCursor(Qt::PointingHandCursor);
    _send->setToolTip(txt("qa_add_task"));
    _send->setAccessibleName(txt("qa_add_task"));
    outer->addWidget(_lower);

    confirmDiscard = [](QWidget *context) -> QCoro::Task<bool> {
        auto dialog = kit::showConfirmDialog(context, txt("qa_close_title"), txt("qa_close_text"), txt("qa_continue"),
                                             txt("qa_discard"));
        auto answer = dialog.future();
        const QVariant v = co_await std::move(answer);
        co_return v.isValid() && v.toBool();
    };
    openSettings = [this](QWidget *context, TaskCreationSettings current) {
        return showTaskCreationSettingsDialog(context, std::move(current), _services.settings);
    };

    _name->installEventFilter(this);
    _name->viewport()->installEventFilter(this);
    _more->installEventFilter(this);
    _description->installEventFilter(this);
    connect(_name, &QPlainTextEdit::textChanged, this, [this] { fitLines(_name, _expanded ? 6 : 2); });
    // The fields' heights follow their lines at the text size in force.
    kit::onLookChange(this, [this] {
        applyLook();
        fitLines(_name, _expanded ? 6 : 2);
        fitLines(_description, 5);
        if (_session) syncFromSession();
    });
    connect(_name, &ElidingTextEdit::edited, this, [this] {
        if (_programmatic) return;
        _session->smart().userEdited(_name->fullText(), _name->fullCursorPosition());
    });
    connect(_description, &QPlainTextEdit::textChanged, this, [this] { fitLines(_description, 5); });
    connect(_description, &ElidingTextEdit::edited, this, [this] {
        if (_programmatic) return;
        _session->setDescription(_description->fullText());
    });
    // The plus only moves the keys into the name. It does so on the press: a screen reader's
    // press (an animated click) reports the click a moment later, and keys typed at once would go
    // to whatever held the focus before.
    connect(_plus, &QToolButton::pressed, this, [this] { openForTyping(); });
    connect(_plus, &QToolButton::clicked, this, [this] { openForTyping(); });
    connect(_close, &QToolButton::clicked, this, [this] {
        if (sheetClose) {
            if (!_session->isSubmitting()) sheetClose();
            return;
        }
        async::detach(closeDraft(), QStringLiteral("quick add close"));
    });
    connect(_send, &QToolButton::clicked, this,
            [this] { async::detach(submit(), QStringLiteral("quick add submit")); });
    connect(_more, &QToolButton::clicked, this, [this] { showMenu(); });

    _session = std::make_unique<QuickAddSession>(_services, _argument, kit::language());
    connect(_session.get(), &QuickAddSession::changed, this, [this] { syncFromSession(); });
    connect(_session.get(), &QuickAddSession::rebuilt, this, [this] { bindSession(); });
    connect(_session.get(), &QuickAddSession::taskStored, this, &DesktopQuickAddTask::taskStored);
    bindSession();
    setExpanded(false);
    // The row outlives a change of the look (another theme, signing out and in again with
    // another account's theme): its colours and texts follow, or the hint would keep the old
    // theme's colour and vanish on the new background.
    connect(&ThemeManager::instance(), &ThemeManager::changed, this, [this] {
        applyLook();
        syncFromSession();
    });
}

DesktopQuickAddTask::~DesktopQuickAddTask() {
    *_alive = false;
    if (_guard) _guard->remove(_guardId);
}

void DesktopQuickAddTask::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Registered with the guard of the home it now sits in; a move to another home moves it.
    DesktopQuickAddNavigationGuard *g = DesktopQuickAddNavigationGuard::of(this);
    if (g == _guard) return;
    if (_guard) _guard->remove(_guardId);
    _guard = g;
    _guardId = 0;
    if (!g) return;
    QPointer<DesktopQuickAddTask> self(this);
    _guardId = g->add([self]() -> QCoro::Task<bool> {
        if (!self) co_return true;
        auto check = self->beforeNavigation();
        co_return co_await std::move(check);
    });
}

void DesktopQuickAddTask::bindSession() {
    for (auto &c : _smartLinks) disconnect(c);
    _smartLinks.clear();
    SmartDateInput &smart = _session->smart();
    _smartLinks.push_back(connect(&smart, &SmartDateInput::textReplaced, this, [this](const QString &raw, int cursor) {
        _programmatic = true;
        if (_name->fullText() != raw) _name->setFullText(raw);
        _name->setFullCursorPosition(std::clamp(cursor, 0, int(raw.size())));
        _programmatic = false;
        applyHighlight();
    }));
    _smartLinks.push_back(connect(&smart, &SmartDateInput::recognitionChanged, this, [this] { applyHighlight(); }));
    _programmatic = true;
    if (_name->fullText() != smart.rawText()) _name->setFullText(smart.rawText());
    if (_description->fullText() != _session->description()) _description->setFullText(_session->description());
    _programmatic = false;
    rebuildChips();
    syncFromSession();
}

void DesktopQuickAddTask::setPickers(QuickAddPickerHooks hooks) {
    pickers = std::move(hooks);
    syncFromSession();
}

bool DesktopQuickAddTask::canPick(TaskCreationProperty p) const {
    switch (p) {
    case TaskCreationProperty::assignee: return bool(pickers.performer);
    case TaskCreationProperty::project: return bool(pickers.project);
    case TaskCreationProperty::tags: return bool(pickers.tags);
    case TaskCreationProperty::color: return bool(pickers.marker);
    case TaskCreationProperty::file: return bool(pickers.files);
    case TaskCreationProperty::date:
    case TaskCreationProperty::repeat:
    case TaskCreationProperty::reminders: return true;
    }
    return false;
}

QuickAddChip *DesktopQuickAddTask::chip(TaskCreationProperty p) const {
    auto it = _chipViews.find(p);
    return it == _chipViews.end() ? nullptr : it->second;
}

void DesktopQuickAddTask::rebuildChips() {
    // A chip shows what the session holds when it is synced and opens its picker for the session
    // of the moment, so the chips of the same properties in the same order serve a new session.
    const QList<TaskCreationProperty> order = _settings.orderedProperties();
    if (order == _chipOrder && qsizetype(_chipViews.size()) == order.size()) return syncFromSession();
    for (auto &[p, view] : _chipViews) delete view;
    _chipViews.clear();
    _chipOrder = order;
    for (TaskCreationProperty p : order) {
        auto *c = new QuickAddChip(p, _chipScroll->widget());
        c->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        _chips->addWidget(c);
        _chipViews[p] = c;
        c->installEventFilter(this);
        connect(c, &QuickAddChip::clicked, this,
                [this, p] { async::detach(openProperty(p), QStringLiteral("quick add picker")); });
    }
    syncFromSession();
}

void DesktopQuickAddTask::syncFromSession() {
    const bool busy = _session->isSubmitting();
    const bool canSend = _enabled && !busy && _session->canSubmit();
    _send->setEnabled(canSend);
    _send->setIcon(sendIcon(canSend));
    // The fields stay open while a task is stored: what is typed meanwhile is the next task's
    // (the store took its task out of the form when it was sent).
    _name->setReadOnly(!_enabled);
    _description->setReadOnly(!_enabled);
    _close->setEnabled(!busy);
    _more->setEnabled(!busy && _enabled);
    const bool hasDate = _session->hasDate();
    for (auto &[p, c] : _chipViews) {
        const QString value = chipValue(*_session, p);
        const bool quick = _settings.quickProperties().contains(p);
        // A value given elsewhere (the list's project, a restored draft) shows even without a
        // picker; an empty chip that could open nothing is left out.
        const bool shown = (quick || !value.isEmpty()) && (p != TaskCreationProperty::repeat || hasDate) &&
                (canPick(p) || !value.isEmpty());
        const auto marker = p == TaskCreationProperty::color ? _session->markers().marker() : std::nullopt;
        c->setContent(value, _settings.showPropertyNames(),
                      p == TaskCreationProperty::file ? int(_session->files().files().size()) : 0,
                      marker ? marker->backgroundColor : QString(), marker ? marker->foregroundColor : QString());
        c->setEnabled(!busy && _enabled && canPick(p));
        c->setVisible(shown && _expanded);
    }
    const bool descriptionShown =
            _expanded && (_settings.showDescription() || _descriptionRequested || !_session->description().isEmpty());
    _description->setVisible(descriptionShown);
    _files->setFiles(_session->files().files());
    _files->setVisible(_expanded && !_session->files().files().isEmpty());
    applyHighlight();
}

void DesktopQuickAddTask::applyHighlight() {
    QList<QTextEdit::ExtraSelection> selections;
    const auto raw = _session->smart().highlightRange();
    if (const auto range = raw ? _name->fieldRange(raw->first, raw->second) : std::nullopt) {
        QTextEdit::ExtraSelection s;
        s.cursor = QTextCursor(_name->document());
        s.cursor.setPosition(range->first);
        s.cursor.setPosition(range->first + range->second, QTextCursor::KeepAnchor);
        s.format.setBackground(kit::withOpacity(kit::role(AppColorRole::backgroundPrimaryOrange500), 0.2));
        selections << s;
    }
    _name->setExtraSelections(selections);
}

void DesktopQuickAddTask::setExpanded(bool expanded) {
    const bool changed = expanded != _expanded;
    _expanded = expanded;
    _plus->setVisible(!expanded);
    _close->setVisible(expanded);
    _lower->setVisible(expanded);
    applyLook();
    fitLines(_name, expanded ? 6 : 2);
    fitLines(_description, 5);
    syncFromSession();
    if (changed) Q_EMIT expandedChanged(expanded);
}

void DesktopQuickAddTask::applyLook() {
    auto colour = [](QPlainTextEdit *f, const QColor &placeholder) {
        QPalette pal = f->palette();
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::Text, kit::role(AppColorRole::foregroundText));
        pal.setColor(QPalette::PlaceholderText, placeholder);
        f->setPalette(pal);
    };
    colour(_name, nameHintColour());
    colour(_description, kit::role(AppColorRole::textGrey500));
    _name->setPlaceholderText(_expanded ? txt("qa_task_name") : txt("qa_add_task"));
    _description->setPlaceholderText(txt("qa_description"));
    _plus->setIcon(QIcon(kit::iconPixmap(QStringLiteral("assets/icons/add.svg"), QSize(24, 24),
                                         kit::role(AppColorRole::macQuickAddIcon), 2.0)));
    _close->setIcon(QIcon(kit::iconPixmap(QStringLiteral("assets/icons/close.svg"), QSize(24, 24),
                                          kit::role(AppColorRole::iconGrey500), 2.0)));
    _more->setIcon(QIcon(kit::iconPixmap(QStringLiteral("assets/icons/add.svg"), QSize(24, 24),
                                         kit::role(AppColorRole::iconGrey500), 2.0)));
    // A screen reader hears what the buttons do in the form: cancel it, all of its properties,
    // add the task; the tool tips keep their shorter texts.
    _plus->setToolTip(txt("qa_add_task"));
    _plus->setAccessibleName(txt("qa_add_task"));
    _close->setToolTip(txt("qa_close"));
    _close->setAccessibleName(txt("kit_cancel"));
    _more->setToolTip(txt("qa_more"));
    _more->setAccessibleName(txt("qa_all_properties"));
    _send->setToolTip(txt("qa_add_task"));
    _send->setAccessibleName(txt("add"));
    update();
}

void DesktopQuickAddTask::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // The window's texts are swapped by the language switch; the fields' hints are not labels,
    // and the date recogniser reads the new language from the next keystroke on.
    if (e->type() == QEvent::LanguageChange) {
        if (_session) _session->setLanguage(kit::language());
        applyLook();
        // The chips measure their names in the new language.
        if (_session) syncFromSession();
    }
}

void DesktopQuickAddTask::setTaskArgument(TaskArgument argument) {
    const bool other = argument.taskType != _argument.taskType || contextKey(argument) != contextKey(_argument);
    _argument = std::move(argument);
    if (!other) return;
    // A draft with input is never dropped here: a navigation that leaves the list asked the
    // guard first (and a discard emptied it); what changes the list without the user (the day
    // at midnight) carries the draft over to the new list.
    if (_session->hasDraftInput() || _session->isSubmitting()) {
        _session->moveTo(_argument);
        return;
    }
    ++_resets;
    _session = std::make_unique<QuickAddSession>(_services, _argument, kit::language());
    connect(_session.get(), &QuickAddSession::changed, this, [this] { syncFromSession(); });
    connect(_session.get(), &QuickAddSession::rebuilt, this, [this] { bindSession(); });
    connect(_session.get(), &QuickAddSession::taskStored, this, &DesktopQuickAddTask::taskStored);
    bindSession();
    // An empty form starts afresh for the new list; the stored draft (which the add-task sheet
    // shares) is left alone, since nothing of this row is in it.
    _descriptionRequested = false;
    _name->clearFocus();
    _description->clearFocus();
    setExpanded(false);
}

QString DesktopQuickAddTask::contextKey(const TaskArgument &a) {
    switch (a.taskType) {
    case TaskType::project:
    case TaskType::marker:
    case TaskType::tag: return a.entityUid().value_or(QString());
    case TaskType::byMe:
    case TaskType::employee: return a.person() ? a.person()->login + QLatin1Char('|') + a.person()->email : QString();
    case TaskType::week:
        if (auto *w = std::get_if<WeekRange>(&a.currentValue))
            return w->termBegin.toString(Qt::ISODate) + QLatin1Char('|') + w->termEnd.toString(Qt::ISODate);
        return {};
    default: return a.date() ? a.date()->toString(Qt::ISODate) : QString();
    }
}

void DesktopQuickAddTask::setRowEnabled(bool enabled) {
    _enabled = enabled;
    if (!enabled) {
        _name->clearFocus();
        _description->clearFocus();
    }
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
    _name->setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    syncFromSession();
}

void DesktopQuickAddTask::setSettings(TaskCreationSettings settings) {
    _settings = std::move(settings);
    rebuildChips();
}

QList<TaskCreationProperty> DesktopQuickAddTask::menuProperties() const {
    QList<TaskCreationProperty> out;
    for (TaskCreationProperty p : _settings.otherProperties()) {
        if (p == TaskCreationProperty::repeat && !_session->hasDate()) continue;
        if (!canPick(p)) continue;
        if (p != TaskCreationProperty::file && !chipValue(*_session, p).isEmpty()) continue;
        out << p;
    }
    return out;
}

void DesktopQuickAddTask::openForTyping() {
    if (!_enabled || _name->hasFocus()) return;
    _name->setFocus(Qt::MouseFocusReason);
    // A window that is not active yet gives the focus when it is: the keys wait for the name.
    if (!_name->hasFocus()) kit::holdKeysFor(_name);
}

void DesktopQuickAddTask::mousePressEvent(QMouseEvent *e) {
    // The collapsed row is one "Add task" line: a press anywhere on its card opens it, and the
    // press ends here (a page behind the row would take the focus back on it).
    if (!_expanded && _enabled && e->button() == Qt::LeftButton) {
        openForTyping();
        e->accept();
        return;
    }
    QWidget::mousePressEvent(e);
}

void DesktopQuickAddTask::resetDraft() {
    ++_resets;
    _descriptionRequested = false;
    _session->discard();
    _name->clearFocus();
    _description->clearFocus();
    setExpanded(false);
}

QCoro::Task<QuickAddSession::SubmitResult> DesktopQuickAddTask::submit() {
    if (!_enabled || _confirming || _menuOpen || _settingsOpen || !isVisible())
        co_return QuickAddSession::SubmitResult::ignored;
    const auto alive = _alive;
    QuickAddSession *session = _session.get();
    // A session made anew for the next task (without continuous creation) is this row's too.
    const int resets = _resets;
    auto job = session->submit();
    const auto result = co_await std::move(job);
    if (!*alive || resets != _resets) co_return result;
    if (result == QuickAddSession::SubmitResult::failed) {
        kit::CustomOverlaySnackbar::showError(this, txt("qa_unknown_error"));
    } else if (result == QuickAddSession::SubmitResult::stored &&
               _services.settings.get<qint64>(SettingsArgument::continuousCreateTasks) != 1) {
        // The row folds once the typing has stopped and nothing new was typed into it: keys that
        // come right after Enter start the next task in the open row instead of going nowhere.
        // A sheet's form (its own dialog, which holds the keys) closes at once when it is empty.
        if (_keepExpanded && !_session->hasDraftInput() && !_session->isSubmitting()) {
            _descriptionRequested = false;
            _name->clearFocus();
            _description->clearFocus();
            setExpanded(false);
        } else {
            async::detach(foldWhenTypingStops(), QStringLiteral("quick add fold"));
        }
    }
    co_return result;
}

QCoro::Task<> DesktopQuickAddTask::foldWhenTypingStops() {
    const auto alive = _alive;
    const int resets = _resets;
    auto quiet = kit::waitUntilTypingStops(kFoldQuietMs);
    co_await std::move(quiet);
    if (!*alive || resets != _resets || !_expanded) co_return;
    if (_session->isSubmitting() || _session->hasDraftInput() || _confirming || _menuOpen || _settingsOpen) co_return;
    _descriptionRequested = false;
    _name->clearFocus();
    _description->clearFocus();
    setExpanded(false);
}

QCoro::Task<bool> DesktopQuickAddTask::closeDraft() {
    if (_session->isSubmitting() || _confirming || _menuOpen || _settingsOpen) co_return false;
    if (!_session->hasDraftInput()) {
        resetDraft();
        co_return true;
    }
    const auto alive = _alive;
    QuickAddSession *session = _session.get();
    _confirming = true;
    bool discard = false;
    try {
        auto ask = confirmDiscard(this);
        discard = co_await std::move(ask);
    } catch (...) {
        if (*alive) _confirming = false;
        throw;
    }
    if (!*alive) co_return false;
    _confirming = false;
    if (session != _session.get()) co_return false;
    if (discard) {
        logger().debug(QStringLiteral(
                "[AddTask] Отмена крестиком: отложенные записи остановлены, черновик очистится при закрытии"));
        resetDraft();
        co_return true;
    }
    _name->setFocus(Qt::OtherFocusReason);
    co_return false;
}

QCoro::Task<bool> DesktopQuickAddTask::beforeNavigation() {
    if (!isVisible()) co_return true;
    if (_menuOpen || _settingsOpen) co_return false;
    auto close = closeDraft();
    co_return co_await std::move(close);
}

QCoro::Task<> DesktopQuickAddTask::openProperty(TaskCreationProperty p) {
    if (!_enabled || _session->isSubmitting()) co_return;
    const auto alive = _alive;
    // The keys go back where they were typed once the picker is closed (the name unless it was
    // the description), so Enter sends the task at once; a chip or the menu button reached with
    // Tab has them back, for the next one along.
    QWidget *had = QApplication::focusWidget();
    const bool tabbed = had && (had == _more || (qobject_cast<QuickAddChip *>(had) && isAncestorOf(had)));
    QPointer<QWidget> typing = tabbed ? had : _description->hasFocus() ? static_cast<QWidget *>(_description) : _name;
    struct FocusBack {
        DesktopQuickAddTask *row;
        std::shared_ptr<bool> alive;
        QPointer<QWidget> field;
        ~FocusBack() {
            if (*alive) row->returnFocus(field);
        }
    } focusBack{this, alive, typing};
    QuickAddSession *s = _session.get();
    QWidget *anchor = chip(p) && chip(p)->isVisible() ? static_cast<QWidget *>(chip(p)) : _more;
    auto live = [&] { return *alive && s == _session.get(); };
    switch (p) {
    case TaskCreationProperty::date: {
        const auto [b, e] = s->term();
        auto pick = pickers::showDatePickerDialog(this, b, e, true, false, anchor);
        const auto r = co_await std::move(pick);
        if (live() && r) s->date().selectDate(r->termBegin, r->termEnd);
        break;
    }
    case TaskCreationProperty::repeat: {
        if (!s->hasDate()) break;
        const QVariantMap info = s->repeat().repeatInfo();
        std::optional<RepeatInfo> series;
        if (!info.isEmpty()) series = repeatInfoFromMap(info);
        auto pick = pickers::showRepeatPickerDialog(
                this, pickers::RepeatMap::fromRepeatInfo(series, info.value(QStringLiteral("isRepeated")).toBool()),
                false, anchor);
        const auto r = co_await std::move(pick);
        if (!live() || !r) break;
        QVariantMap map;
        map.insert(QStringLiteral("isRepeated"), r->isRepeated());
        for (const QString &k : r->keys())
            if (k != QStringLiteral("isRepeated")) map.insert(k, QVariant::fromValue(r->intValue(k).value_or(0)));
        s->repeat().selectRepeat(map);
        break;
    }
    case TaskCreationProperty::reminders: {
        auto pick = pickers::showReminderPicker(this, s->reminders().notifyDetails(), anchor);
        const auto r = co_await std::move(pick);
        if (live() && r) s->reminders().selectNotifications(*r);
        break;
    }
    case TaskCreationProperty::assignee:
        if (pickers.performer) {
            auto pick = pickers.performer(anchor, s->assign().person());
            const auto r = co_await std::move(pick);
            if (live() && r) s->assign().selectPerson(r->email.isEmpty() ? std::nullopt : std::optional<Persons>(*r));
        }
        break;
    case TaskCreationProperty::project:
        if (pickers.project) {
            auto pick = pickers.project(anchor, s->project().project());
            const auto r = co_await std::move(pick);
            if (live() && r) s->project().selectProject(*r);
        }
        break;
    case TaskCreationProperty::tags:
        if (pickers.tags) {
            auto pick = pickers.tags(anchor, s->tags().tags());
            const auto r = co_await std::move(pick);
            if (live() && r) s->tags().selectTags(*r);
        }
        break;
    case TaskCreationProperty::color:
        if (pickers.marker) {
            auto pick = pickers.marker(anchor, s->markers().marker());
            const auto r = co_await std::move(pick);
            if (live() && r) s->markers().selectMarker(*r);
        }
        break;
    case TaskCreationProperty::file:
        if (pickers.files) {
            auto pick = pickers.files(anchor);
            const auto r = co_await std::move(pick);
            if (live() && !r.isEmpty()) s->files().addFiles(r);
        }
        break;
    }
}

void DesktopQuickAddTask::returnFocus(QPointer<QWidget> field) {
    auto give = [this, field] {
        if (!field || !_enabled || !_expanded || !isVisible() || _confirming || _menuOpen || _settingsOpen) return;
        // Never away from a field or a dialog that took the keys since.
        QWidget *now = QApplication::focusWidget();
        if (now && now != field && now->isVisible() &&
            (now->testAttribute(Qt::WA_InputMethodEnabled) || qobject_cast<kit::PopupRoute *>(kit::Route::of(now))))
            return;
        field->setFocus(Qt::PopupFocusReason);
    };
    give();
    // The closing popover hands the focus on as it goes; the field takes it back after that.
    QTimer::singleShot(0, this, [give, alive = _alive] {
        if (*alive) give();
    });
}

void DesktopQuickAddTask::showMenu() {
    if (_menuOpen || _session->isSubmitting()) return;
    _menuOpen = true;
    const bool offerDescription =
            !_settings.showDescription() && !_descriptionRequested && _session->description().isEmpty();
    const QList<TaskCreationProperty> offered = menuProperties();
    auto menu = kit::DesktopDropdown::show(
            this,
            [offered, offerDescription](QWidget *parent, std::function<void(QVariant)> close) {
                std::vector<QWidget *> rows;
                auto row = [&](const QString &label, const QString &icon, const QString &value, bool last) {
                    kit::DesktopDropdownItem::Options o;
                    o.label = label;
                    o.iconAsset = icon;
                    o.onTap = [close, value] { close(value); };
                    o.minHeight = last ? 48 : 40;
                    o.iconSize = last ? 32 : 24;
                    o.iconBoxWidth = 32;
                    o.padding = QMargins(24, 0, last ? 12 : 24, 0);
                    o.iconColor = kit::role(AppColorRole::iconGrey500);
                    auto *item = new kit::DesktopDropdownItem(o, parent);
                    item->setObjectName(QStringLiteral("add-task-menu-") + value);
                    rows.push_back(item);
                };
                if (offerDescription)
                    row(kit::loc(QStringLiteral("qa_description")), QStringLiteral("assets/icons/edit_grey.svg"),
                        QStringLiteral("description"), false);
                for (TaskCreationProperty p : offered) row(propertyLabel(p), propertyIcon(p), storageValue(p), false);
                row(kit::loc(QStringLiteral("qa_customize")), QStringLiteral("assets/icons/more.svg"),
                    QStringLiteral("settings"), true);
                return rows;
            },
            std::nullopt, _more);
    const auto alive = _alive;
    menu.then([this, alive](const QVariant &v) {
        if (!*alive) return;
        _menuOpen = false;
        const QString choice = v.toString();
        if (choice == QStringLiteral("description")) {
            _descriptionRequested = true;
            syncFromSession();
            QTimer::singleShot(0, _description, [d = _description] { d->setFocus(Qt::OtherFocusReason); });
        } else if (choice == QStringLiteral("settings")) {
            async::detach(runSettings(), QStringLiteral("quick add settings"));
        } else if (const auto p = taskCreationPropertyFromStorageValue(choice)) {
            async::detach(openProperty(*p), QStringLiteral("quick add picker"));
        }
    });
}

QCoro::Task<> DesktopQuickAddTask::runSettings() {
    if (_settingsOpen || _session->isSubmitting()) co_return;
    const auto alive = _alive;
    _settingsOpen = true;
    std::optional<TaskCreationSettings> saved;
    try {
        auto open = openSettings(this, _settings);
        saved = co_await std::move(open);
    } catch (...) {
        if (*alive) _settingsOpen = false;
        throw;
    }
    if (!*alive) co_return;
    _settingsOpen = false;
    if (saved) setSettings(*saved);
}

bool DesktopQuickAddTask::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _lower && event->type() == QEvent::Resize) {
        const int w = QuickAddSendFade::kWidth;
        _sendFade->setGeometry(_lower->width() - w, 0, w, _lower->height());
        _send->move(w - _send->width(), (_lower->height() - _send->height()) / 2);
        _sendFade->raise();
    }
    if (watched == _chipScroll->viewport() && event->type() == QEvent::Wheel) {
        auto *w = static_cast<QWheelEvent *>(event);
        const QPoint d = w->angleDelta();
        QScrollBar *bar = _chipScroll->horizontalScrollBar();
        bar->setValue(bar->value() - (d.x() != 0 ? d.x() : d.y()) / 2);
        return true;
    }
    if (event->type() == QEvent::FocusIn && qobject_cast<QuickAddChip *>(watched)) {
        // A chip reached with Tab scrolls out from under the fading end that holds the send
        // button, so all of it and its focus ring show.
        auto *c = static_cast<QuickAddChip *>(watched);
        QScrollBar *bar = _chipScroll->horizontalScrollBar();
        const int left = c->mapTo(_chipScroll->viewport(), QPoint(0, 0)).x();
        const int room = _chipScroll->viewport()->width() - QuickAddSendFade::kWidth - 4;
        if (left + c->width() > room) bar->setValue(bar->value() + left + c->width() - room);
        else if (left < 0) bar->setValue(bar->value() + left);
    }
    if (watched == _name && event->type() == QEvent::FocusIn) {
        if (!_expanded && _enabled) setExpanded(true);
    } else if ((watched == _name || watched == _description || watched == _more ||
                qobject_cast<QuickAddChip *>(watched)) &&
               event->type() == QEvent::FocusOut) {
        // An untouched draft folds away once the focus leaves the row.
        QTimer::singleShot(0, this, [this, alive = _alive] {
            if (!*alive || !_expanded || _keepExpanded) return;
            QWidget *f = QApplication::focusWidget();
            if (f && isAncestorOf(f)) return;
            if (_session->isSubmitting() || _confirming || _menuOpen || _settingsOpen || _session->hasDraftInput())
                return;
            setExpanded(false);
        });
    } else if (watched == _name->viewport() && event->type() == QEvent::MouseButtonRelease) {
        QTimer::singleShot(0, this, [this, alive = _alive] {
            if (*alive) _session->smart().tapped(_name->fullCursorPosition());
        });
    } else if (event->type() == QEvent::KeyPress && (watched == _name || watched == _description)) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Escape && _expanded && !sheetClose) {
            async::detach(closeDraft(), QStringLiteral("quick add close"));
            return true;
        }
        if (watched == _name && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            // Enter while an input method composes belongs to it.
            if (_name->inputMethodQuery(Qt::ImSurroundingText).isValid() && k->text().isEmpty() &&
                !_name->textCursor().block().layout()->preeditAreaText().isEmpty())
                return false;
            if (!k->isAutoRepeat()) async::detach(submit(), QStringLiteral("quick add submit"));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DesktopQuickAddTask::paintCard(QPainter &p, const QRect &rect) {
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect, kit::role(AppColorRole::taskWorkspaceBackground));
    QPainterPath card;
    card.addRoundedRect(QRectF(rect).adjusted(8, 8, -8, -8), 8, 8);
    p.fillPath(card, kit::role(AppColorRole::surfaceBackground));
}

void DesktopQuickAddTask::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintCard(p, rect());
    // A style sheet polished again (the window's look after signing out and in) puts back the
    // fields' palette of their first polish, the text's and the hint's old colours with it: the
    // look in force is put back after this paint.
    const bool stale = _name->palette().color(QPalette::PlaceholderText) != nameHintColour() ||
            _name->palette().color(QPalette::Text) != kit::role(AppColorRole::foregroundText);
    if (!_lookPending && stale) {
        _lookPending = true;
        QTimer::singleShot(0, this, [this] {
            _lookPending = false;
            applyLook();
        });
    }
}

QColor DesktopQuickAddTask::nameHintColour() const {
    return _expanded ? kit::role(AppColorRole::textGrey500) : kit::role(AppColorRole::macQuickAddHint);
}

} // namespace vel::quick_add

namespace vel::quick_add {
QWidget *DesktopQuickAddTask::filesView() const { return _files; }
} // namespace vel::quick_add
