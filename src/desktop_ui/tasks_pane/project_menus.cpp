/*
 * Builds the menu entries for own and shared projects and the properties sheet of a shared
 * project. Each entry carries copies of the project and of the action callbacks, so it can run
 * after the caller's objects are gone, and an unset callback makes the entry do nothing. Deleting
 * and leaving go through a confirmation that runs as a detached coroutine. The sheet gathers its
 * two switches and reports them through the save callback, while leaving has its own callback;
 * both then ask for the sheet to be closed.
 */
#include "desktop_ui/tasks_pane/project_menus.h"

#include "core/theme/qt_theme.h"
#include "core/async/async.h"
#include "screens/home/app_scope.h"
#include "screens/widgets/base/base_controls.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QPushButton>
#include <QVBoxLayout>

namespace vel::tasks_pane {

namespace {

// Runs act after the confirmation says yes (at once without a confirmation step).
void confirmed(const ProjectMenuActions &a, const char *title, QString message, const char *confirm,
               std::function<void()> act) {
    // Without an action nothing is asked, so the user never confirms something that cannot happen.
    if (!act) return;
    if (!a.confirm) return act();
    // The lambda captures nothing and takes all it needs as by-value parameters. Parameters are
    // copied into the coroutine frame and survive the wait for the answer, while captures would
    // live in this temporary lambda and be gone after the first suspension.
    auto job = [](ProjectMenuActions a, QString title, QString message, QString confirm,
                  std::function<void()> act) -> QCoro::Task<> {
        auto ask = a.confirm(title, message, confirm);
        if (co_await std::move(ask)) act();
    }(a, kit::loc(QString::fromLatin1(title)), std::move(message), kit::loc(QString::fromLatin1(confirm)),
                                             std::move(act));
    async::detach(std::move(job), QStringLiteral("Project confirmation"));
}

// One line of text cut with an ellipsis at the width it gets, so a long synced name never widens
// the dialog; the whole text stays its accessible name and, when cut, its tool tip.
class ElidedLine : public QLabel {
public:
    ElidedLine(const QString &text, QWidget *parent) : QLabel(text, parent) {
        setTextFormat(Qt::PlainText);
        setAccessibleName(text);
        // The ignored horizontal policy, together with the zero minimum width below, lets the
        // layout shrink the line below its text width. With the usual label hints a long name
        // would force the sheet wider.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The cut is worked out anew on each paint from the current width, so the text and the
        // tool tip follow a resize without a handler for it. QLabel's own painting is not called,
        // as it would draw the full text.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
        setToolTip(shown == text() ? QString() : text());
        p.setPen(palette().color(foregroundRole()));
        p.setFont(font());
        p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
};

QFrame *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    // The second colour, the text colour at a tenth of its opacity, is the fallback passed along
    // with the theme role.
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(css(kit::role(AppColorRole::subtleDivider, kit::withOpacity(kit::textColor(), 0.1)))));
    return line;
}

QIcon sheetIcon(const QString &asset, const QColor &tint) {
    return QIcon(kit::iconPixmap(asset, QSize(20, 20), tint, 2.0));
}

// The key and the icon name the action, not the state: a project that is a favorite gets the
// remove entry. The state is read when the menu is built, and the callback receives the project as
// it was then, so a menu should be built afresh after a change.
ProjectMenuEntry favoriteEntry(const ProjectElement &p, const ProjectMenuActions &a) {
    return {p.favorite ? QStringLiteral("tp_remove_favorite") : QStringLiteral("tp_add_favorite"),
            p.favorite ? QStringLiteral("assets/icons/filled_black_star.svg") : QStringLiteral("assets/icons/star.svg"),
            false, [a, p] {
                if (a.toggleFavorite) a.toggleFavorite(p);
            }};
}
} // namespace

QString projectDeleteMessage() { return kit::loc(QStringLiteral("tp_project_delete_message")); }

// The order of the pushes is the order of the menu. A normal list gives four entries (edit, create
// subproject, favorite, delete); the favorites list gives three, without the subproject entry.
// Delete is the only one whose flag is true.
std::vector<ProjectMenuEntry> ownProjectMenu(const ProjectElement &p, bool isFavoriteList, ProjectMenuActions a) {
    std::vector<ProjectMenuEntry> out;
    out.push_back({QStringLiteral("tp_edit_project"), QStringLiteral("assets/icons/edit.svg"), false, [a, p] {
                       if (a.edit) a.edit(p);
                   }});
    if (!isFavoriteList)
        out.push_back({QStringLiteral("tp_create_subproject"), QStringLiteral("assets/icons/plus.svg"), false, [a, p] {
                           if (a.addSubproject) a.addSubproject(p);
                       }});
    out.push_back(favoriteEntry(p, a));
    out.push_back({QStringLiteral("tp_delete_project"), QStringLiteral("assets/icons/trash.svg"), true, [a, p] {
                       confirmed(a, "tp_delete_project", projectDeleteMessage(), "tp_delete",
                                 a.remove ? std::function<void()>([a, p] { a.remove(p); }) : nullptr);
                   }});
    return out;
}

// A shared project offers properties, favorite and leave, but no edit, subproject or delete.
// Leaving asks first, by the same rule as deleting: no callback, no question.
std::vector<ProjectMenuEntry> sharedProjectMenu(const ProjectElement &p, ProjectMenuActions a) {
    std::vector<ProjectMenuEntry> out;
    out.push_back({QStringLiteral("tp_project_properties"), QStringLiteral("assets/icons/info.svg"), false, [a, p] {
                       if (a.properties) a.properties(p);
                   }});
    out.push_back(favoriteEntry(p, a));
    out.push_back({QStringLiteral("tp_leave_project"), QStringLiteral("assets/icons/folder_exit.svg"), false, [a, p] {
                       confirmed(a, "tp_leave_project", kit::loc(QStringLiteral("tp_leave_message")), "tp_leave",
                                 a.leave ? std::function<void()>([a, p] { a.leave(p); }) : nullptr);
                   }});
    return out;
}

// Only a value that differs from the stored one is filled in. With a stored favorite of false and
// quiet of true, a call with true and true sets favorite to true and leaves quiet at its default.
// The sheet's save button does not use this and passes both values.
ProjectSwitchChanges switchChanges(const ProjectElement &project, bool favorite, bool quiet) {
    ProjectSwitchChanges c;
    if (favorite != project.favorite) c.favorite = favorite;
    if (quiet != project.isQuiet) c.quiet = quiet;
    return c;
}

// Works on its own copy of the list, so the caller's members stay as they were. The match is an
// exact comparison of emails and only the first hit is replaced. The whole record is swapped, so
// the uid and the owner mark also come from the current user's record.
QList<Persons> membersWithCurrentUser(QList<Persons> members, const std::optional<Persons> &currentUser) {
    if (!currentUser) return members;
    for (Persons &m : members) {
        if (m.email == currentUser->email) {
            m = *currentUser;
            break;
        }
    }
    return members;
}

SharedProjectSheet::SharedProjectSheet(ProjectElement project, std::function<void(const ProjectSwitchChanges &)> save,
                                       std::function<void()> leave, QWidget *parent, std::optional<Persons> currentUser)
    : QWidget(parent), _project(std::move(project)) {
    setObjectName(QStringLiteral("SharedProjectSheet"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(20, 16, 20, 8);
    col->setSpacing(8);
    // Created before the rest but connected at the end of the constructor, because its handler
    // reads the two switches made further down.
    _save = new QPushButton(kit::loc(QStringLiteral("tp_save")), this);
    _save->setObjectName(QStringLiteral("SheetSave"));
    _save->setFlat(true);
    _save->setCursor(Qt::PointingHandCursor);
    _save->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 4px 8px; }")
                                 .arg(css(kit::primaryColor())));
    auto *top = new QHBoxLayout();
    top->addStretch(1);
    top->addWidget(_save);
    col->addLayout(top);
    auto *name = new ElidedLine(_project.name, this); // a synced name, never markup
    name->setObjectName(QStringLiteral("SheetProjectName"));
    name->setFont(kit::kitFont(20, 600));
    name->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::textColor())));
    col->addWidget(name);
    // A row: the icon, the label and, at the right end, the switch; turning it changes only the
    // sheet's copy until "Save".
    auto switchRow = [this, col](const char *icon, const char *key, bool value) {
        auto *row = new QHBoxLayout();
        row->setSpacing(12);
        auto *mark = new QLabel(this);
        mark->setPixmap(kit::iconPixmap(QString::fromLatin1(icon), QSize(20, 20), kit::textColor(), 2.0));
        mark->setFixedSize(20, 20);
        row->addWidget(mark);
        auto *label = new QLabel(kit::loc(QString::fromLatin1(key)), this);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::textColor())));
        row->addWidget(label, 1);
        auto *sw = new kit::BaseSwitch(value, {}, this);
        sw->setAccessibleName(label->text());
        // Writes the reported state back into the switch itself. The project held by the sheet is
        // not touched, so closing without saving discards the choice.
        sw->onChanged = [sw](bool on) { sw->setValue(on); };
        row->addWidget(sw);
        col->addLayout(row);
        return sw;
    };
    _favorite = switchRow("assets/icons/star.svg", "tp_add_favorite", _project.favorite);
    col->addWidget(divider(this));
    // The label is worded as "don't track", so the switch shows isQuiet directly and needs no
    // inversion here or on save.
    _quiet = switchRow("assets/icons/eye_hide.svg", "tp_dont_track", _project.isQuiet);
    col->addWidget(divider(this));
    auto *access = new QLabel(kit::loc(QStringLiteral("tp_access")), this);
    access->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::hintColor())));
    col->addWidget(access);
    // The members scroll in the height left; the signed-in member's row shows the user's own
    // stored name and picture.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("SheetMembers"));
    // The list takes the viewport's width. As the horizontal scroll bar is off, long names have to
    // be elided, which the line class does by accepting any width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    // May be null when no application scope is set up; the rows are then built without pictures.
    const AppScope *scope = AppScope::current();
    for (const Persons &m : membersWithCurrentUser(_project.users, currentUser)) {
        // A member without a name is shown by email, so a row has a text as long as either is
        // known.
        const QString shown = m.name.isEmpty() ? m.email : m.name;
        // A missing owner value counts as 0, so only an explicit 1 marks the owner.
        const bool owner = m.owner.value_or(0) == 1;
        // The plain text of each row is kept for memberRows. An owner named Ann gives "Ann · "
        // followed by the translated owner label, any other member just the name. The visible row
        // shows the same label on a line of its own, so the two must be changed together.
        _members << (owner ? shown + QStringLiteral(" · ") + kit::loc(QStringLiteral("tp_owner")) : shown);
        auto *row = new QWidget(list);
        row->setObjectName(QStringLiteral("SheetMember"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(10);
        // A picture needs the scope, its factory and a uid. If one is missing, or the factory
        // returns null, the row starts directly with the name.
        QWidget *avatar = scope && scope->makeAvatar && !m.uid.isEmpty() ? scope->makeAvatar(m.uid, 16, row) : nullptr;
        if (avatar) {
            // Makes the row the owner whatever parent the factory chose, so the picture is
            // destroyed along with it.
            avatar->setParent(row);
            avatar->setFixedSize(32, 32);
            line->addWidget(avatar);
        }
        auto *names = new QVBoxLayout();
        names->setSpacing(0);
        auto *who = new ElidedLine(shown, row);
        who->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::textColor())));
        names->addWidget(who);
        if (owner) {
            auto *mark = new QLabel(kit::loc(QStringLiteral("tp_owner")), row);
            mark->setObjectName(QStringLiteral("SheetOwner"));
            mark->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::hintColor())));
            names->addWidget(mark);
        }
        line->addLayout(names, 1);
        rows->addWidget(row);
        rows->addWidget(divider(list));
    }
    // Takes up the spare height, so a few members stay at the top instead of spreading over the
    // area.
    rows->addStretch(1);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    // Set after setWidget, which switches the widget's background filling on. The rule also
    // reaches the child widgets, but the dividers keep their line because a widget's own style
    // sheet wins over that of an ancestor.
    list->setStyleSheet(QStringLiteral("background: transparent;"));
    // The only stretching item in the column, so the member list takes the remaining height and
    // the leave button stays at the bottom.
    col->addWidget(scroll, 1);
    _leave = new QPushButton(kit::loc(QStringLiteral("tp_leave_project")), this);
    _leave->setObjectName(QStringLiteral("SheetLeave"));
    _leave->setFlat(true);
    _leave->setIcon(
            sheetIcon(QStringLiteral("assets/icons/minus.svg"), kit::role(AppColorRole::textSecondaryRed500, Qt::red)));
    _leave->setCursor(Qt::PointingHandCursor);
    _leave->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 8px; }")
                                  .arg(css(kit::role(AppColorRole::textSecondaryRed500, Qt::red))));
    col->addWidget(_leave);
    // A member stores only the own switches, both on every "Save"; the owner's name, colour and
    // members are never written from here.
    connect(_save, &QPushButton::clicked, this, [this, save] {
        // The callback runs before the close request, while the sheet and its switches still
        // exist. Without a callback the sheet just closes.
        if (save) save(ProjectSwitchChanges{_favorite->value(), _quiet->value()});
        Q_EMIT closeRequested();
    });
    connect(_leave, &QPushButton::clicked, this, [this, leave] {
        // With no callback the click has no effect and the sheet stays open.
        if (!leave) return;
        // The sheet may be destroyed while the question is open, so the coroutine holds a guarded
        // pointer and its own copy of the callback, both passed as parameters. The first use of
        // the pointer needs no test because the task starts running within the click itself.
        auto job = [](QPointer<SharedProjectSheet> self, std::function<void()> leave) -> QCoro::Task<> {
            if (self->confirm) {
                auto ask = self->confirm(kit::loc(QStringLiteral("tp_leave_project")),
                                         kit::loc(QStringLiteral("tp_leave_message")),
                                         kit::loc(QStringLiteral("tp_leave")));
                const bool yes = co_await std::move(ask);
                // A refusal leaves the sheet open and the project joined. A sheet that vanished
                // during the wait counts as a refusal, whatever the answer was.
                if (!yes || !self) co_return;
            }
            leave();
            // Tested again because the callback may have led to the destruction of the sheet.
            if (self) Q_EMIT self->closeRequested();
        }(QPointer<SharedProjectSheet>(this), leave);
        async::detach(std::move(job), QStringLiteral("Leave project"));
    });
}

// One text per member in the order shown, fixed when the sheet is built.
QStringList SharedProjectSheet::memberRows() const { return _members; }

} // namespace vel::tasks_pane
