/*
 * Builds the desktop editors for colour markers, tags and projects and plugs them into the
 * pickers. A show function takes services and list holders from one cached environment, creates a
 * fresh cubit and wraps it in a dialog. User input goes to the cubit, whose state comes back
 * through a listener that throws the form rows away and builds new ones. Saving a tag or project
 * hands an event to the shared list holder and closes at once, while a colour is saved by its
 * cubit and the dialog waits for the success state. Questions asked on the way run as coroutines
 * that may outlive the dialog, so they check a shared flag after each wait.
 */
#include "desktop_ui/editors/property_editors.h"

#include "core/async/async.h"
#include "core/extensions/color_to_hex.h"
#include "core/locator/service_locator.h"
#include "data/services/tasks_service/tasks_service.h"
#include "data/services/user_service/user_service.h"
#include "desktop_ui/modals/desktop_entity_form.h"
#include "desktop_ui/pickers/inline_property_editor.h"
#include "desktop_ui/pickers/list_pickers.h"
#include "screens/home/app_scope.h"
#include "screens/widgets/base/base_controls.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/overlays/overlay_snackbar.h"
#include "core/theme/qt_theme.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace vel::editors {

using kit::loc;

namespace property_editors_local {

// The label wraps, so its height depends on the width it gets; formHeight measures with that in
// mind. A null parent is fine when a layout or a form row adopts the label later.
QLabel *plainLabel(const QString &text, double px, int weight, QColor color, QWidget *parent,
                   const QString &name = {}) {
    auto *l = new QLabel(text, parent);
    l->setFont(kit::kitFont(px, weight));
    l->setWordWrap(true);
    // HexArgb keeps the alpha in the written colour; the default form of name() would drop it and
    // turn a translucent colour solid.
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    if (!name.isEmpty()) l->setObjectName(name);
    return l;
}

QColor errorColor() { return kit::role(AppColorRole::textSecondaryRed500, QColor(0xE5, 0x39, 0x35)); }

// Swaps the rows of a form for new ones; the old go once their own events are over.
QVBoxLayout *resetRows(QWidget *host) {
    // The spacings go with the rows: left behind, each rebuild (each typed letter) would add
    // their height again above the new rows.
    if (QLayout *layout = host->layout())
        while (QLayoutItem *item = layout->takeAt(0)) delete item;
    // Direct children are enough, since anything deeper goes with its parent. A recursive search
    // would also pull the rows apart.
    for (QWidget *old : host->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        // Detaching at once keeps the old row out of the next search and out of the new layout,
        // although the object itself lives a little longer.
        old->setParent(nullptr);
        // A rebuild is often started by a row's own callback: a changed colour goes to the cubit,
        // the cubit announces a state, and the listener lands here. Deleting the row directly
        // would destroy it while its handler is still on the stack.
        old->deleteLater();
    }
    // A widget can have only one layout, so the emptied one is used again. The cast holds because
    // the hosts come in as bare widgets and get their layout a few lines below, always a
    // QVBoxLayout.
    if (auto *layout = static_cast<QVBoxLayout *>(host->layout())) return layout;
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// The height the form's content needs at the dialog's width: 16 + header + 12 + name + 8 +
// rows + 16, each measured afresh.
int formHeight(kit::DesktopEntityForm *form, QWidget *name, QWidget *rows) {
    const int width = int(kit::DesktopEntityForm::kWidth) - 40;
    // A missing widget counts as 0. The layout is invalidated first, because a cached hint could
    // still describe the rows from before the rebuild. Height for width comes before the plain
    // hint, since wrapped labels grow taller in a narrow form.
    auto measure = [width](QWidget *w) {
        if (!w) return 0;
        if (QLayout *l = w->layout()) {
            l->invalidate();
            return l->hasHeightForWidth() ? l->totalHeightForWidth(width) : l->totalSizeHint().height();
        }
        return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    };
    return 16 + form->header()->sizeHint().height() + 12 + measure(name) + 8 + measure(rows) + 16;
}

// The dialog around w takes its new height once the rows are laid out.
void relayoutDialogOf(QWidget *w) {
    for (QWidget *p = w; p; p = p->parentWidget()) {
        if (p->layout()) p->layout()->invalidate();
        p->updateGeometry();
    }
    // The guard turns null if the widget is destroyed. The timer also has w as its context, so the
    // call is dropped along with it.
    QPointer<QWidget> target(w);
    // A delay of zero still waits for the event loop. The first call comes from a dialog's
    // constructor, when the dialog has not yet been put into its route, so looking for the route
    // right away could find nothing.
    QTimer::singleShot(0, w, [target] {
        if (!target) return;
        for (QWidget *p = target; p; p = p->parentWidget())
            if (p->layout()) p->layout()->activate();
        kit::Navigator *root = kit::Navigator::rootOf(target);
        if (!root) return;
        // The history may hold several popups, for instance a picker with an editor opened from
        // it. Only a popup whose shown widget contains the target is laid out again.
        for (kit::Route *r : root->history()) {
            auto *popup = dynamic_cast<kit::PopupRoute *>(r);
            if (!popup) continue;
            QWidget *shown = popup->content() ? popup->content() : popup->widget();
            if (shown && shown->isAncestorOf(target)) popup->relayout();
        }
    });
}

// The preview strip of a colour marker: a status mark and "Task name" in the chosen colours.
class MarkerPreview : public QWidget {
public:
    // The colours are fixed for the life of the widget. A change of colour or case shows up
    // because the dialog's rebuild creates a new preview.
    MarkerPreview(std::optional<QString> bg, std::optional<QString> fg, bool caps, QWidget *parent)
        : QWidget(parent), _bg(std::move(bg)), _fg(std::move(fg)), _caps(caps) {
        setObjectName(QStringLiteral("MarkerPreview"));
        setMinimumHeight(44);
    }
    // Upper case follows the rules of the interface language, not of the C locale: in Turkish, for
    // example, "i" becomes a dotted capital.
    QString sample() const {
        const QString text = loc(QStringLiteral("ed_preview_sample"));
        return _caps ? QLocale(kit::language()).toUpper(text) : text;
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        const QColor fallback = kit::role(AppColorRole::elevatedSurfaceBackground, kit::surfaceColor());
        // An unset colour, an empty one and one that can't be read as hex all end in the same
        // fallback, so the strip is painted in each case.
        const QColor bg = _bg && !_bg->isEmpty() ? HexColor::fromHexOr(*_bg, fallback) : fallback;
        p.fillPath(shape, bg);
        // The box is centred vertically. At the minimum height of 44 its top is (44 - 18) / 2 =
        // 13, so it covers 15 to 33 across and 13 to 31 down.
        const QRectF box(8 + 7, (height() - 18) / 2.0, 18, 18);
        p.setPen(QPen(kit::role(AppColorRole::taskControlBorder, kit::hintColor()), 1));
        p.setBrush(kit::role(AppColorRole::taskControlBackground, kit::surfaceColor()));
        p.drawRoundedRect(box, 4, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::role(AppColorRole::taskStatusProgress, kit::primaryColor()));
        p.drawEllipse(box.center(), 3, 3);
        const QColor fg = _fg && !_fg->isEmpty() ? HexColor::fromHexOr(*_fg, kit::textColor())
                                                 : kit::role(AppColorRole::foregroundText, kit::textColor());
        p.setPen(fg);
        p.setFont(kit::kitFont(16, 400));
        // Text starts at 40, which is 7 past the right edge of the box, and stops 8 before the
        // strip's edge: a strip 300 wide gives it 252, from 40 to 292.
        p.drawText(QRectF(8 + 32, 0, width() - 48, height()), Qt::AlignVCenter | Qt::AlignLeft, sample());
    }

private:
    std::optional<QString> _bg, _fg;
    bool _caps;
};

// Answers true only if the right button was tapped. Any other way of closing the dialog leaves the
// flag at false, so dismissal means no.
QCoro::Task<bool> defaultConfirm(QWidget *context, QString title, QString message, QString confirm) {
    // The flag is shared between this coroutine and the button's callback, which is copied into
    // the options and must not point into the coroutine's frame.
    auto confirmed = std::make_shared<bool>(false);
    kit::DeleteDialogOptions o;
    o.rightButtonTitle = confirm;
    QPointer<QWidget> ctx(context);
    // The flag is set before the pop, because closing the route is what lets the waiting coroutine
    // go on and read it. The context is guarded, as it may be gone by the time of the tap.
    o.onRightTap = [confirmed, ctx] {
        *confirmed = true;
        if (ctx)
            if (auto *root = kit::Navigator::rootOf(ctx)) root->pop();
    };
    auto closed = kit::showDeleteDialog(context, message, title, o);
    co_await closed;
    co_return *confirmed;
}

// The people of "Project access": a list to tick, "Save" closes with the ticked ones.
class GrantAccessView : public QWidget {
public:
    // Creates one check box for each person in list order, so _boxes[i] belongs to _people[i].
    // chosen() relies on this pairing; skipping or sorting people here would make it return the
    // wrong ones.
    GrantAccessView(QList<Persons> candidates, QWidget *parent) : QWidget(parent), _people(std::move(candidates)) {
        setObjectName(QStringLiteral("GrantAccessPicker"));
        auto *rows = new QWidget();
        auto *column = new QVBoxLayout(rows);
        column->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < _people.size(); ++i) {
            const Persons &p = _people[i];
            // A name made of nothing but spaces counts as missing, and the email is shown in its
            // place.
            const QString shown = p.name.trimmed().isEmpty() ? p.email : p.name.trimmed();
            auto *box = new QCheckBox(shown, rows);
            box->setObjectName(QStringLiteral("GrantAccessPerson"));
            box->setProperty("email", p.email);
            box->setChecked(p.selected);
            box->setFont(kit::kitFont(15, 400));
            _boxes.push_back(box);
            column->addWidget(box);
        }
        // The form takes a name widget, but this list has no name to edit, so it gets an empty
        // label that stays hidden.
        auto *name = plainLabel(QString(), 1, 400, kit::textColor(), nullptr);
        name->hide();
        auto *form = new kit::DesktopEntityForm(
                loc(QStringLiteral("ed_project_access")),
                [this] { kit::closeRoute(this, QVariant::fromValue(chosen())); }, name, {rows}, this);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(form);
    }
    // Keeps the order of the candidates and returns the whole person records. With nothing ticked
    // the list is empty, which is still an answer and not a dismissal.
    QList<Persons> chosen() const {
        QList<Persons> out;
        for (int i = 0; i < _people.size(); ++i)
            if (_boxes[i]->isChecked()) out.push_back(_people[i]);
        return out;
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

private:
    QList<Persons> _people;
    std::vector<QCheckBox *> _boxes;
};

QCoro::Task<std::optional<QList<Persons>>> defaultGrantAccess(QWidget *context, QList<Persons> candidates) {
    auto closed = kit::showDesktopEntityForm(
            context, [candidates](QWidget *parent) { return new GrantAccessView(candidates, parent); });
    const QVariant v = co_await closed;
    // A result that holds no list of people means that "Save" was not used. Saving with nothing
    // ticked passes this test and gives a present but empty list, so callers must tell the two
    // apart.
    if (!v.isValid() || !v.canConvert<QList<Persons>>()) co_return std::nullopt;
    co_return v.value<QList<Persons>>();
}

// Uses the picker for assigning people, which answers with a list. Only the first entry becomes
// the owner, and an empty list counts as no choice.
QCoro::Task<std::optional<Persons>> defaultNewOwner(QWidget *context, QList<Persons> candidates) {
    auto pick = pickers::showDesktopAssignPickerDialog(context, QString(), candidates, pickers::Side::bottom);
    const std::optional<QList<Persons>> chosen = co_await std::move(pick);
    if (!chosen || chosen->isEmpty()) co_return std::nullopt;
    co_return chosen->first();
}

} // namespace property_editors_local
using namespace property_editors_local;

// Hands out a reference to one shared set of questions. The dialogs look it up at the moment they
// ask, so replacing an entry takes effect from the next question on.
EditorDialogs &editorDialogs() {
    static EditorDialogs d{defaultGrantAccess, defaultNewOwner, defaultConfirm};
    return d;
}

// Gives the services and list holders the editors work with, or nothing when one of the four
// required services is not registered. Sync and employees are optional and stay null without a
// registration, so users of the environment must allow for that.
std::optional<EditorEnvironment> editorEnvironment() {
    auto &l = locator();
    if (!l.isRegistered<MarkersService>() || !l.isRegistered<TagsService>() || !l.isRegistered<ProjectsService>() ||
        !l.isRegistered<UserStorage>())
        return std::nullopt;
    // Kept by the application object, so the holders go before the application does.
    struct Holder : QObject {
        using QObject::QObject;
        std::optional<EditorEnvironment> environment;
    };
    // The guarded pointer clears itself when the application object deletes its child. A later
    // application in the same process then gets a new holder instead of a dangling one.
    static QPointer<Holder> holder;
    if (!holder) {
        if (!QCoreApplication::instance()) return std::nullopt;
        holder = new Holder(QCoreApplication::instance());
    }
    std::optional<EditorEnvironment> &cached = holder->environment;
    // The services are collected afresh on each call and compared with the cached set. If one was
    // registered anew, the cached holders would still work on the old service, so they are not
    // returned.
    EditorEnvironment e;
    e.markers = l.get<MarkersService>();
    e.tags = l.get<TagsService>();
    e.projects = l.get<ProjectsService>();
    e.users = l.get<UserStorage>();
    e.sync = l.isRegistered<SyncService>() ? l.get<SyncService>() : nullptr;
    e.employees = l.isRegistered<EmployeesService>() ? l.get<EmployeesService>() : nullptr;
    // The holders live as long as the services they were made for.
    if (cached && cached->markers == e.markers && cached->tags == e.tags && cached->projects == e.projects &&
        cached->users == e.users && cached->sync == e.sync &&
        (!l.isRegistered<ProjectsBloc>() || cached->projectsBloc == l.get<ProjectsBloc>()))
        return cached;
    // From here on the cache is empty or out of date, and the holders are looked up or created.
    // These two services are optional as well and are passed on as null when absent.
    auto tasks = l.isRegistered<TasksService>() ? l.get<TasksService>() : nullptr;
    auto userService = l.isRegistered<UserService>() ? l.get<UserService>() : nullptr;
    // The app-wide holders when the app made them (every screen then sees one state); own ones
    // otherwise (a screen under test).
    e.projectsBloc = l.isRegistered<ProjectsBloc>()
            ? l.get<ProjectsBloc>()
            : std::make_shared<ProjectsBloc>(e.projects, e.sync, tasks, e.users, ProjectBlocType::normal, userService);
    e.tagsBloc =
            l.isRegistered<TagsBloc>() ? l.get<TagsBloc>() : std::make_shared<TagsBloc>(e.tags, e.sync, tasks, e.users);
    e.markersBloc = l.isRegistered<MarkersBloc>() ? l.get<MarkersBloc>()
                                                  : std::make_shared<MarkersBloc>(e.markers, e.sync, tasks, e.users);
    // Storing the set keeps holders made here alive and shared: the next editor gets the same ones
    // instead of creating its own.
    cached = e;
    // On a reset the cached holders are let go, so they don't carry state into the next test. The
    // guarded pointer makes the callback harmless once the application has deleted the holder.
    l.onResetForTests([h = QPointer<Holder>(holder)] {
        if (h) h->environment.reset();
    });
    return e;
}

// ---- colour markers -----------------------------------------------------------------------

DesktopColorDialog::DesktopColorDialog(std::shared_ptr<AddColorCubit> cubit, std::shared_ptr<MarkersBloc> markers,
                                       QWidget *parent)
    : QWidget(parent), _cubit(std::move(cubit)), _markers(std::move(markers)) {
    setObjectName(QStringLiteral("DesktopColorDialog"));
    // Having a marker decides between editing and creating; it picks the title and tells the name
    // field its mode.
    const bool editing = _cubit->marker().has_value();
    kit::DesktopEditorName::Options o;
    o.isEditing = editing;
    o.initialText = _cubit->state().colorName.value_or(QString());
    o.hintText = loc(QStringLiteral("ed_color_name"));
    // The callback holds a bare pointer, so the field does not extend the cubit's life; _cubit is
    // what keeps it.
    o.onChanged = [c = _cubit.get()](QString t) { c->onChangeText(t); };
    // Only an empty text is refused; a text of spaces passes. The field's hint doubles as the
    // error message.
    o.validator = [](QString t) -> std::optional<QString> {
        if (t.isEmpty()) return loc(QStringLiteral("ed_color_name"));
        return std::nullopt;
    };
    _name = new kit::DesktopEditorName(o);
    _rows = new QWidget();
    _form = new kit::DesktopEntityForm(
            loc(editing ? QStringLiteral("ed_color_edit") : QStringLiteral("ed_color_create")), [this] { save(); },
            _name, {_rows}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_form);
    // The form is filled from the current state before listening starts, so it has its rows
    // without waiting for a first change.
    rebuild(_cubit->state());
    _sub = _cubit->listen([this](const AddColorState &s) {
        rebuild(s);
        if (!s.isSuccess || _closing) return;
        // This latch lets the first success through and stops later success states from loading
        // the list or closing the route a second time.
        _closing = true;
        if (_markers) _markers->add(LoadMarkersEvent{});
        // An automatic save refreshes the marker list but leaves the window open; only a save
        // asked for by the user closes it, with true as the result.
        if (!s.isAutoSave) kit::closeRoute(this, true);
    });
}

// Measured on each call and not stored, because the height changes with the rows: an error label,
// for example, makes the form taller.
QSize DesktopColorDialog::sizeHint() const {
    return {int(kit::DesktopEntityForm::kWidth), formHeight(_form, _name, _rows)};
}

DesktopColorDialog::~DesktopColorDialog() {
    // The subscription goes first, so that no state change can call rebuild on a dialog that is
    // being destroyed.
    _sub = {};
    // Closing the cubit is asynchronous and a destructor can't wait. The cubit is passed as a
    // parameter because parameters are moved into the coroutine's frame and live until it ends; a
    // capture would die with the temporary lambda at the end of this statement.
    auto closing = [](std::shared_ptr<AddColorCubit> c) -> QCoro::Task<> {
        auto done = c->close();
        co_await std::move(done);
    }(std::move(_cubit));
    async::detach(std::move(closing), QStringLiteral("Colour editor closed"));
}

void DesktopColorDialog::save() {
    // A save is still running, so a second click must not start another.
    if (_cubit->state().isLoading) return;
    // The name and the colours are both checked before anything returns, so the user sees all the
    // errors at once instead of one per click.
    const bool nameOk = _name->validate();
    _cubit->validateAll();
    const AddColorState &s = _cubit->state();
    if (!nameOk || s.hasInputBgColorError || s.hasInputFontColorError) return;
    // Nothing is closed here. The outcome arrives as a state: success closes the dialog in the
    // listener, failure shows up as a label in rebuild.
    auto job = _cubit->save();
    async::detach(std::move(job), QStringLiteral("Colour saved"));
}

// Builds the rows purely from the given state, so nothing may be kept in a row widget across a
// change. The name field stands outside _rows and therefore keeps its text and focus through each
// rebuild.
void DesktopColorDialog::rebuild(const AddColorState &s) {
    QVBoxLayout *column = resetRows(_rows);
    AddColorCubit *c = _cubit.get();
    // The row reports hex text and the cubit takes a colour; text that can't be read becomes
    // black. Removing the colour is a call of its own.
    column->addWidget(new kit::DesktopFormColor(
            loc(QStringLiteral("ed_bg_add")), loc(QStringLiteral("ed_bg")), s.selectedBgColor,
            [c](QString hex) { c->onChangeBgColor(HexColor::fromHexOr(hex, Qt::black)); },
            [c] { c->onDeleteBgColor(); }, _rows));
    if (s.hasInputBgColorError)
        column->addWidget(plainLabel(loc(QStringLiteral("ed_bg_missing")), 13, 400, errorColor(), _rows,
                                     QStringLiteral("BackgroundMissing")));
    column->addWidget(new kit::DesktopFormColor(
            loc(QStringLiteral("ed_text_add")), loc(QStringLiteral("ed_text")), s.selectedFontColor,
            [c](QString hex) { c->onChangeFontColor(HexColor::fromHexOr(hex, Qt::black)); },
            [c] { c->onDeleteFontColor(); }, _rows));
    if (s.hasInputFontColorError)
        column->addWidget(plainLabel(loc(QStringLiteral("ed_text_missing")), 13, 400, errorColor(), _rows,
                                     QStringLiteral("TextColorMissing")));
    column->addWidget(new kit::DesktopFormSwitch(
            QStringLiteral("assets/icons/capitals.svg"), loc(QStringLiteral("ed_all_caps")), s.isCapitals,
            [c](bool v) { c->onChangeCapitals(v); }, _rows));
    column->addSpacing(12);
    auto *heading = plainLabel(loc(QStringLiteral("ed_preview")), 14, 600, kit::textColor(), _rows);
    heading->setMinimumHeight(32);
    column->addWidget(heading);
    column->addSpacing(4);
    column->addWidget(new MarkerPreview(s.selectedBgColor, s.selectedFontColor, s.isCapitals, _rows));
    if (s.hasSaveError)
        column->addWidget(plainLabel(loc(QStringLiteral("ed_save_failed")), 13, 400, errorColor(), _rows,
                                     QStringLiteral("SaveFailed")));
    // Switched off for the duration of a save and on again with the next state that is not
    // loading, so a failed save can be repeated.
    _form->header()->saveButton()->setEnabled(!s.isLoading);
    relayoutDialogOf(this);
}

// Without an environment the caller gets a completer that is already completed with an empty
// value. Code that waits for the editor then goes on as after a dismissal instead of hanging.
Completer<QVariant> showColorEditor(QWidget *context, std::optional<MarkerElement> marker) {
    const std::optional<EditorEnvironment> env = editorEnvironment();
    if (!env) {
        Completer<QVariant> none;
        none.complete(QVariant());
        return none;
    }
    // The cubit is created inside the builder, so each opening starts from the marker as given and
    // drops unsaved input from before. The marker holder, in contrast, is the shared one.
    return kit::showDesktopEntityForm(context, [env, marker](QWidget *parent) -> QWidget * {
        auto cubit = std::make_shared<AddColorCubit>(marker, env->markers, env->sync, env->users);
        return new DesktopColorDialog(cubit, env->markersBloc, parent);
    });
}

// ---- tags ---------------------------------------------------------------------------------

DesktopTagDialog::DesktopTagDialog(std::shared_ptr<AddTagCubit> cubit, std::shared_ptr<TagsBloc> tags, QWidget *parent)
    : QWidget(parent), _cubit(std::move(cubit)), _tags(std::move(tags)) {
    setObjectName(QStringLiteral("DesktopTagDialog"));
    // The mode comes from the option in the state, not from whether a tag was passed in.
    const bool editing = _cubit->state().option == TagsOptions::editTag;
    kit::DesktopEditorName::Options o;
    o.isEditing = editing;
    // In a mode other than editing the field starts empty, even if the state carries a name.
    o.initialText = editing ? _cubit->state().name.value_or(QString()) : QString();
    o.hintText = loc(QStringLiteral("ed_tag_name"));
    o.onChanged = [c = _cubit.get()](QString t) { c->setName(t); };
    o.validator = [](QString t) -> std::optional<QString> {
        if (t.isEmpty()) return loc(QStringLiteral("ed_tag_name"));
        return std::nullopt;
    };
    _name = new kit::DesktopEditorName(o);
    _rows = new QWidget();
    _form = new kit::DesktopEntityForm(
            loc(editing ? QStringLiteral("ed_tag_edit") : QStringLiteral("ed_tag_create")), [this] { save(); }, _name,
            {_rows}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_form);
    rebuild(_cubit->state());
    // This listener only redraws. Closing is up to save(), since the cubit answers at once with
    // the event to send.
    _sub = _cubit->listen([this](const AddTagState &s) { rebuild(s); });
}

QSize DesktopTagDialog::sizeHint() const {
    return {int(kit::DesktopEntityForm::kWidth), formHeight(_form, _name, _rows)};
}

DesktopTagDialog::~DesktopTagDialog() {
    // Must come before _cubit is moved away: a rebuild after that would work with a null cubit.
    _sub = {};
    auto closing = [](std::shared_ptr<AddTagCubit> c) -> QCoro::Task<> {
        auto done = c->close();
        co_await std::move(done);
    }(std::move(_cubit));
    async::detach(std::move(closing), QStringLiteral("Tag editor closed"));
}

void DesktopTagDialog::save() {
    // A tag already submitted is not sent again, so a double click on "Save" creates one tag, not
    // two.
    if (_cubit->submitted()) return;
    // The name is checked in every mode, a nested tag's too.
    if (!_name->validate()) return;
    // The cubit only describes the change; the tag holder carries it out. The dialog closes
    // without waiting for the outcome, and stays open if the cubit gives no event.
    const std::optional<TagsEvent> event = _cubit->submit();
    if (!event) return;
    if (_tags) _tags->add(*event);
    kit::closeRoute(this, true);
}

void DesktopTagDialog::rebuild(const AddTagState &s) {
    QVBoxLayout *column = resetRows(_rows);
    AddTagCubit *c = _cubit.get();
    if (s.parentTag && !s.parentTag->isEmpty())
        column->addWidget(plainLabel(*s.parentTag, 14, 400, kit::hintColor(), _rows, QStringLiteral("ParentName")));
    column->addWidget(new kit::DesktopFormSwitch(
            QStringLiteral("assets/icons/transparent_bg.svg"), loc(QStringLiteral("ed_transparent")), s.isTransparent,
            [c](bool v) { c->changeTransparency(v); }, _rows));
    // A transparent tag has no use for a background, so the colour row is left out. Flipping the
    // switch changes the state, and the rebuild brings the row back or takes it away.
    if (!s.isTransparent)
        column->addWidget(new kit::DesktopFormColor(
                loc(QStringLiteral("ed_bg_add")), loc(QStringLiteral("ed_bg")), s.color,
                [c](QString hex) { c->setColor(HexColor::toHex(HexColor::fromHexOr(hex, Qt::black), true)); },
                [c] { c->setColor(QString()); }, _rows));
    relayoutDialogOf(this);
}

// Follows the colour editor in what it returns: an already completed empty value without an
// environment, otherwise the completer of the opened form.
Completer<QVariant> showTagEditor(QWidget *context, TagsOptions options, std::optional<TagElement> tag,
                                  std::optional<QList<int>> path) {
    const std::optional<EditorEnvironment> env = editorEnvironment();
    if (!env) {
        Completer<QVariant> none;
        none.complete(QVariant());
        return none;
    }
    // The values are captured by copy, as the builder may run after this function's arguments are
    // gone.
    return kit::showDesktopEntityForm(context, [env, options, tag, path](QWidget *parent) -> QWidget * {
        auto cubit = std::make_shared<AddTagCubit>(options, path, tag, env->tags);
        return new DesktopTagDialog(cubit, env->tagsBloc, parent);
    });
}

// ---- projects -----------------------------------------------------------------------------

DesktopProjectDialog::DesktopProjectDialog(std::shared_ptr<ProjectEditorCubit> cubit,
                                           std::shared_ptr<ProjectsBloc> projects, QWidget *parent)
    : QWidget(parent), _cubit(std::move(cubit)), _projects(std::move(projects)) {
    setObjectName(QStringLiteral("DesktopProjectDialog"));
    const bool editing = _cubit->option() == ProjectsOptions::editProject;
    kit::DesktopEditorName::Options o;
    o.isEditing = editing;
    o.initialText = _cubit->state().name;
    o.hintText = loc(QStringLiteral("ed_project_name"));
    o.onChanged = [c = _cubit.get()](QString t) { c->setName(t); };
    // No error while the user is typing in the field: it shows once the field is left or saved.
    o.validator = [this](QString t) -> std::optional<QString> {
        // Both conditions are needed. saveAndClose clears the flag, so an empty name is reported
        // on "Save" even while the field still has the focus.
        if (_nameEditing && _name && _name->field()->hasFocus()) return std::nullopt;
        if (t.isEmpty()) return loc(QStringLiteral("ed_project_name"));
        return std::nullopt;
    };
    _name = new kit::DesktopEditorName(o);
    // The filter is how the dialog learns that the field gains or loses the focus; it keeps
    // _nameEditing up to date.
    _name->field()->installEventFilter(this);
    _rows = new QWidget();
    _form = new kit::DesktopEntityForm(
            loc(editing ? QStringLiteral("ed_project_edit") : QStringLiteral("ed_project_create")),
            [this] { saveAndClose(); }, _name, {_rows}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_form);
    rebuild(_cubit->state());
    _sub = _cubit->listen([this](const ProjectEditorForm &f) { rebuild(f); });
    // Started after the listener is in place, so that changes made during the start reach rebuild.
    auto start = _cubit->start();
    async::detach(std::move(start), QStringLiteral("Project editor start"));
}

QSize DesktopProjectDialog::sizeHint() const {
    return {int(kit::DesktopEntityForm::kWidth), formHeight(_form, _name, _rows)};
}

// Clearing the flag tells waiting coroutines that the dialog is gone. They hold their own copy of
// the shared pointer, so they can read it after this object is destroyed.
DesktopProjectDialog::~DesktopProjectDialog() {
    *_alive = false;
    _sub = {};
    auto closing = [](std::shared_ptr<ProjectEditorCubit> c) -> QCoro::Task<> {
        auto done = c->close();
        co_await std::move(done);
    }(std::move(_cubit));
    async::detach(std::move(closing), QStringLiteral("Project editor closed"));
}

// Only watches. The event goes on to the base class, so the field still handles its focus changes
// itself.
bool DesktopProjectDialog::eventFilter(QObject *watched, QEvent *event) {
    if (_name && watched == _name->field()) {
        if (event->type() == QEvent::FocusIn) {
            _nameEditing = true;
            _name->validate(); // an earlier error goes while the user types
        } else if (event->type() == QEvent::FocusOut) {
            // With the flag cleared, the next validation reports an empty name again.
            _nameEditing = false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The order matters: the editing flag is cleared before the check, since otherwise a focused empty
// field would pass as valid. Only then is the cubit asked for its event.
void DesktopProjectDialog::saveAndClose() {
    if (_cubit->state().saved) return;
    _nameEditing = false;
    if (!_name->validate()) return;
    const std::optional<ProjectsEvent> event = _cubit->save();
    if (!event) return;
    if (_projects) _projects->add(*event);
    kit::closeRoute(this, true);
}

// Loads the candidates, lets the user tick some and applies the choice to the cubit. The dialog
// may be closed during either wait, so the flag is read after both, before this is used again.
QCoro::Task<> DesktopProjectDialog::grantAccess() {
    if (!_cubit->isCreator()) co_return;
    const std::shared_ptr<bool> alive = _alive;
    // An own reference keeps the cubit alive while it loads, even if the dialog goes away in the
    // meantime.
    const std::shared_ptr<ProjectEditorCubit> cubit = _cubit;
    auto load = cubit->grantCandidates();
    const QList<Persons> candidates = co_await std::move(load);
    if (!*alive) co_return;
    auto pick = editorDialogs().grantAccess(this, candidates);
    const std::optional<QList<Persons>> chosen = co_await std::move(pick);
    // Only a dismissal stops here; an empty choice is passed on to the cubit like any other.
    if (!*alive || !chosen) co_return;
    cubit->applyGrant(*chosen);
}

// The member is taken by value, because the row and the list it came from may be replaced by a
// rebuild while the question is open.
QCoro::Task<> DesktopProjectDialog::revokeAccess(Persons member) {
    // Only the creator may revoke, and not from an owner: a non-zero mark means owner, a missing
    // one counts as 0.
    if (!_cubit->isCreator() || member.owner.value_or(0) != 0) co_return;
    const std::shared_ptr<bool> alive = _alive;
    const QString shown = member.name.trimmed().isEmpty() ? member.email : member.name.trimmed();
    auto ask = editorDialogs().confirm(
            this, loc(QStringLiteral("ed_close_access")),
            loc(QStringLiteral("ed_close_access_message")).replace(QStringLiteral("{name}"), shown),
            loc(QStringLiteral("ed_revoke")));
    const bool yes = co_await std::move(ask);
    if (!*alive || !yes) co_return;
    // The member field is used without a copy here, which is fine only because the flag was
    // checked right after the wait.
    _cubit->deleteMember(member);
}

// Has three waits: for the candidates, the choice and the confirmation. Giving up at any of them
// leaves the project as it was, because the event is sent only at the very end.
QCoro::Task<> DesktopProjectDialog::transferProject() {
    if (!_cubit->isCreator() || !_cubit->project()) co_return;
    const std::shared_ptr<bool> alive = _alive;
    const std::shared_ptr<ProjectEditorCubit> cubit = _cubit;
    auto load = cubit->transferCandidates();
    const QList<Persons> candidates = co_await std::move(load);
    if (!*alive) co_return;
    auto pick = editorDialogs().newOwner(this, candidates);
    const std::optional<Persons> owner = co_await std::move(pick);
    if (!*alive || !owner) co_return;
    auto ask = editorDialogs().confirm(this, loc(QStringLiteral("ed_transfer_question")),
                                       loc(QStringLiteral("ed_transfer_text")), loc(QStringLiteral("ed_transfer")));
    const bool yes = co_await std::move(ask);
    if (!*alive || !yes) co_return;
    // A refused or failed change is told over the window the editor was opened from.
    QPointer<QWidget> window(this->window());
    ChangeProjectOwnerEvent e{cubit->project()->uid, *owner, [window](bool accepted) {
                                  if (!accepted && window)
                                      kit::CustomOverlaySnackbar::showError(window,
                                                                            loc(QStringLiteral("ed_transfer_failed")));
                              }};
    // With no holder to take the event the callback is called with false, so the user sees the
    // same error as after a refusal.
    if (_projects) _projects->add(e);
    else if (e.done) e.done(false);
    kit::closeRoute(this, true);
}

// The event is requested only after the user has agreed and the dialog is known to be alive. If
// the cubit gives none, the editor stays open.
QCoro::Task<> DesktopProjectDialog::deleteProject() {
    if (!_cubit->isCreator()) co_return;
    const std::shared_ptr<bool> alive = _alive;
    auto ask = editorDialogs().confirm(this, loc(QStringLiteral("ed_delete_project")),
                                       loc(QStringLiteral("ed_delete_project_message")),
                                       loc(QStringLiteral("kit_delete")));
    const bool yes = co_await std::move(ask);
    if (!*alive || !yes) co_return;
    const std::optional<ProjectsEvent> event = _cubit->deleteEvent();
    if (!event) co_return;
    if (_projects) _projects->add(*event);
    kit::closeRoute(this, true);
}

// Which rows appear depends on the mode and on the user: transfer and deletion need an existing
// project and its creator, while granting and revoking access need only the creator.
void DesktopProjectDialog::rebuild(const ProjectEditorForm &f) {
    QVBoxLayout *column = resetRows(_rows);
    ProjectEditorCubit *c = _cubit.get();
    const bool editing = c->option() == ProjectsOptions::editProject;
    const bool creator = c->isCreator();
    QPointer<DesktopProjectDialog> self(this);
    // Starts one of the coroutine methods from a click and returns without waiting for it. The
    // guard covers a click handled after the dialog is gone, and detaching lets the job run on by
    // itself.
    auto run = [self](auto step) {
        if (!self) return;
        auto job = step(self.data());
        async::detach(std::move(job), QStringLiteral("Project editor step"));
    };
    if (f.parentName && !f.parentName->isEmpty())
        column->addWidget(plainLabel(*f.parentName, 14, 400, kit::hintColor(), _rows, QStringLiteral("ParentName")));
    column->addWidget(new kit::DesktopFormSwitch(
            QStringLiteral("assets/icons/star.svg"), loc(QStringLiteral("ed_favorite")), f.favorite,
            [c](bool v) { c->setFavorite(v); }, _rows));
    column->addWidget(new kit::DesktopFormSwitch(
            QStringLiteral("assets/icons/eye_hide.svg"), loc(QStringLiteral("ed_quiet")), f.isQuiet,
            [c](bool v) { c->setQuiet(v); }, _rows));
    column->addWidget(new kit::DesktopFormColor(
            loc(QStringLiteral("ed_color_add")), loc(QStringLiteral("ed_color")), f.color,
            [c](QString hex) { c->setColor(HexColor::toHex(HexColor::fromHexOr(hex, Qt::black), true)); },
            [c] { c->setColor(std::nullopt); }, _rows));
    if (editing && creator) {
        auto *transfer = new kit::DesktopFormRow(
                kit::desktopFormIcon(QStringLiteral("assets/icons/folder_exit.svg")),
                loc(QStringLiteral("ed_transfer")), nullptr,
                [run] { run([](DesktopProjectDialog *d) { return d->transferProject(); }); }, _rows);
        transfer->setObjectName(QStringLiteral("TransferProject"));
        column->addWidget(transfer);
    }
    column->addSpacing(12);
    auto *access = new QWidget(_rows);
    auto *accessRow = new QHBoxLayout(access);
    accessRow->setContentsMargins(0, 0, 0, 0);
    accessRow->addWidget(plainLabel(loc(QStringLiteral("ed_access")), 14, 600, kit::textColor(), access), 1);
    if (creator) {
        auto *plus = new kit::IconButton(QStringLiteral("assets/icons/plus_orange.svg"), 24, QSize(32, 32), access);
        plus->setObjectName(QStringLiteral("GrantAccess"));
        plus->setTintRole(AppColorRole::iconPrimaryOrange500);
        plus->setToolTip(loc(QStringLiteral("ed_project_access")));
        plus->setCursor(Qt::PointingHandCursor);
        // The button is also the context of the connection, so the connection ends when a rebuild
        // deletes it.
        QObject::connect(plus, &QAbstractButton::clicked, plus,
                         [run] { run([](DesktopProjectDialog *d) { return d->grantAccess(); }); });
        accessRow->addWidget(plus);
    }
    column->addWidget(access);
    // The end of a member's row is one of three things: the owner mark for an owner, a revoke
    // button for others if the user is the creator, or nothing.
    for (const Persons &m : f.members) {
        const QString shown = m.name.trimmed().isEmpty() ? m.email : m.name.trimmed();
        QWidget *trailing = nullptr;
        if (m.owner.value_or(0) != 0) {
            trailing = plainLabel(loc(QStringLiteral("ed_owner")), 14, 500, kit::hintColor(), nullptr,
                                  QStringLiteral("OwnerMark"));
        } else if (creator) {
            auto *revoke = new kit::IconButton(QStringLiteral("assets/icons/x.svg"), 16, QSize(24, 24));
            revoke->setObjectName(QStringLiteral("RevokeAccess"));
            revoke->setTintRole(AppColorRole::foregroundIcon);
            revoke->setToolTip(loc(QStringLiteral("ed_revoke")));
            revoke->setCursor(Qt::PointingHandCursor);
            QObject::connect(revoke, &QAbstractButton::clicked, revoke,
                             [run, m] { run([m](DesktopProjectDialog *d) { return d->revokeAccess(m); }); });
            trailing = revoke;
        }
        // The member's photo where the app can show one (the outline icon otherwise).
        QWidget *avatar = nullptr;
        // A photo needs a current scope, a function that makes avatars and a member with a uid.
        // The function may still return null, which is why the icon is chosen after the call and
        // not in an else branch here.
        if (const AppScope *scope = AppScope::current(); scope && scope->makeAvatar && !m.uid.isEmpty())
            avatar = scope->makeAvatar(m.uid, 12, nullptr);
        if (avatar) avatar->setFixedSize(24, 24);
        else avatar = kit::desktopFormIcon(QStringLiteral("assets/icons/user.svg"), {}, 16);
        auto *row = new kit::DesktopFormRow(avatar, shown, trailing, {}, _rows);
        row->setObjectName(QStringLiteral("ProjectMember"));
        column->addWidget(row);
    }
    if (editing && creator) {
        auto *remove = new kit::PlainTextButton(loc(QStringLiteral("ed_delete_project")),
                                                kit::role(AppColorRole::textSecondaryRed500, Qt::red), _rows);
        remove->setObjectName(QStringLiteral("DeleteProject"));
        remove->setIconAsset(QStringLiteral("assets/icons/delete.svg"), 16);
        QObject::connect(remove, &QAbstractButton::clicked, remove,
                         [run] { run([](DesktopProjectDialog *d) { return d->deleteProject(); }); });
        column->addSpacing(8);
        column->addWidget(remove, 0, Qt::AlignLeft);
    }
    // The number of rows may have changed, for instance after access was granted, so the popup has
    // to take a new height.
    relayoutDialogOf(this);
}

Completer<QVariant> showProjectEditor(QWidget *context, ProjectsOptions options, std::optional<ProjectElement> project,
                                      std::optional<QList<int>> path) {
    const std::optional<EditorEnvironment> env = editorEnvironment();
    if (!env) {
        Completer<QVariant> none;
        none.complete(QVariant());
        return none;
    }
    return kit::showDesktopEntityForm(context, [env, options, project](QWidget *parent) -> QWidget * {
        // The cubit is given the employees service as it stands in the environment, where it is
        // null if the app did not register one.
        auto cubit = std::make_shared<ProjectEditorCubit>(options, project, env->projects, env->users, env->employees);
        return new DesktopProjectDialog(cubit, env->projectsBloc, parent);
    });
}

// Gives the pickers their ways to open editors and read lists, so they needn't depend on this
// code. The hooks look up the environment when they are called, so installing them works before
// the services are registered.
void installPickerEditors() {
    auto &hooks = pickers::pickerEntityEditors();
    // Opens the editor and drops the completer, for pickers that don't wait; createProject below
    // returns it, so that a caller can go on once the editor is closed.
    hooks.addProject = [](QWidget *context) { showProjectEditor(context, ProjectsOptions::addProject); };
    hooks.createProject = [](QWidget *context) { return showProjectEditor(context, ProjectsOptions::addProject); };
    hooks.projectGroups = []() -> QCoro::Task<QMap<int, QList<ProjectElement>>> {
        const std::optional<EditorEnvironment> env = editorEnvironment();
        // Without services the picker gets an empty map and shows no groups, rather than an error.
        if (!env || !env->projects) co_return QMap<int, QList<ProjectElement>>{};
        auto read = pickers::pickerProjectGroups(env->projects);
        auto groups = co_await std::move(read);
        co_return groups;
    };
    hooks.addTag = [](QWidget *context) { showTagEditor(context, TagsOptions::addTag); };
    hooks.createTag = [](QWidget *context) { return showTagEditor(context, TagsOptions::addTag); };
    // Returns a bare pointer and passes on no ownership. The holder is kept by the cached
    // environment, so the pointer should be used at once and not stored; it is null without an
    // environment.
    hooks.tagsHolder = []() -> TagsBloc * {
        const std::optional<EditorEnvironment> env = editorEnvironment();
        return env ? env->tagsBloc.get() : nullptr;
    };
    hooks.addMarker = [](QWidget *context) { showColorEditor(context); };
}

} // namespace vel::editors
