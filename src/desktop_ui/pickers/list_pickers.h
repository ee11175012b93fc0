#pragma once

#include <QHash>
#include <QIcon>
#include <QPointer>

// The list pickers of a task's properties: project, tags, colour marker, status and performer.
// Each lists its entries (model/view, so long lists stay cheap), may be searched, and closes with
// the value to apply; the result rules turn what the list closed with into that value.

#include "desktop_ui/modals/desktop_selector_layout.h"
#include "desktop_ui/widget/base/desktop_task_status_picker.h"
#include "domain/cubit/tag_picker/tag_picker_dialog_cubit.h"
#include "screens/widgets/kit/completer.h"
#include "domain/models/elements/elements.h"

#include <QCoroTask>
#include <QMap>
#include <QMetaType>
#include <QSet>
#include <QVariant>
#include <QWidget>
#include <memory>
#include <optional>

namespace vel {
class TagsBloc;
}

namespace vel::pickers {
// What a list closed with. Projects and tags travel wrapped: their trees hide their equality
// from the meta-type system.
struct PickedProject {
    ProjectElement project;
};
struct PickedTags {
    QList<TagElement> tags;
};
} // namespace vel::pickers

Q_DECLARE_METATYPE(vel::pickers::PickedProject)
Q_DECLARE_METATYPE(vel::pickers::PickedTags)
Q_DECLARE_METATYPE(vel::MarkerElement)
Q_DECLARE_METATYPE(QList<vel::Persons>)

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QVBoxLayout;

namespace vel::pickers {

// The editors behind "Add project", "Add tag" and "Add color" of the lists, given the window to
// open over; a list shows its button only while its editor is set.
struct PickerEntityEditors {
    std::function<void(QWidget *context)> addProject, addTag, addMarker;
    // The tag list keeps itself open while its editor runs and shows the new tag when it is
    // stored: the editor (completes when it closes) and the holder of the account's tags.
    std::function<Completer<QVariant>(QWidget *context)> createTag;
    std::function<TagsBloc *()> tagsHolder;
    // The same for projects: the editor, and the account's projects read again once it closed
    // (0 favourites, 1 own, 2 shared).
    std::function<Completer<QVariant>(QWidget *context)> createProject;
    std::function<QCoro::Task<QMap<int, QList<ProjectElement>>>()> projectGroups;
    // The "Add employee" row that ends the performer list, given the list and what it does with
    // the organisation's members after an invitation; absent: the list ends without it.
    std::function<QWidget *(QWidget *list, std::function<void(QList<Persons>)> onMembers)> inviteEmployee;
};
PickerEntityEditors &pickerEntityEditors();

// ---- result rules -------------------------------------------------------------------------

// What the project list closed with, as the change to make: none = leave the project (dismissed);
// a value holding none = remove the project (Reset, or the current project chosen again).
std::optional<std::optional<ProjectElement>> resolveProjectPickerResult(const QVariant &closedWith,
                                                                        const QString &currentUid);
// The marker list: Reset or the current marker chosen again remove it (none); a dismissal keeps
// the current one.
std::optional<MarkerElement> resolveMarkerPickerResult(const QVariant &closedWith,
                                                       const std::optional<MarkerElement> &current);

// ---- views --------------------------------------------------------------------------------

// A titled list with an optional Reset link, a search field and the entries. The tag picker puts
// its search field above the title row.
class ListPickerView : public QWidget {
public:
    enum class SearchPlace { belowTitle, aboveTitle };
    ListPickerView(QString title, bool showReset, QString searchHint, QWidget *parent,
                   SearchPlace place = SearchPlace::belowTitle);
    QTreeWidget *tree() const { return _tree; }
    QLineEdit *searchField() const { return _search; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override;

protected:
    // "Add project" and the like, opening editor over the window once the list closed.
    void addEntryButton(const QString &label, const std::function<void(QWidget *)> &editor);
    int _rowHeight = 41; // a row with its gap, for the list's height
    QTreeWidget *_tree;
    QLineEdit *_search;
    QVBoxLayout *_column;
    QPushButton *_reset = nullptr;
};

class ProjectPickerView : public ListPickerView {
public:
    // groups: 0 favourites, 1 own, 2 shared.
    ProjectPickerView(QMap<int, QList<ProjectElement>> groups, QString currentUid, bool showReset,
                      QWidget *parent = nullptr);
    ~ProjectPickerView() override;

    // The left space of a row at a depth (0 for the top level): deeper than 5 it stays at 5's.
    static int indentFor(int depth);

private:
    void takeOver(QMap<int, QList<ProjectElement>> groups);
    void fill(const QString &query);
    QCoro::Task<> createProject();
    QMap<int, QList<ProjectElement>> _groups;
    QString _current;
    bool _creating = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    // The current project's parent, grandparent...: their rows start open, in the sections and in
    // a search result alike.
    QSet<QString> _ancestors;
    // Whether each section is open; it stays so while a search is shown.
    QMap<int, bool> _sectionOpen;
};

class TagPickerView : public ListPickerView {
public:
    TagPickerView(std::shared_ptr<TagPickerDialogCubit> cubit, std::function<void(QList<TagElement>)> onChanged,
                  QWidget *parent = nullptr);

    QPushButton *addTagButton() const { return _add; }

private:
    void fill();
    // Once the tree is first known: the tags whose own sub-tags are ticked start open.
    void expandTicked();
    QCoro::Task<> createTag();
    std::shared_ptr<TagPickerDialogCubit> _cubit;
    QSet<QString> _expanded; // the open tags, across searches and reloads
    bool _expansionSet = false;
    bool _filling = false;
    std::function<void(QList<TagElement>)> _onChanged;
    QPushButton *_add = nullptr;
    bool _creating = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

class MarkerPickerView : public ListPickerView {
public:
    MarkerPickerView(QList<MarkerElement> markers, std::optional<MarkerElement> current, QWidget *parent = nullptr,
                     bool showReset = false);

private:
    void fill(const QString &query);
    QList<MarkerElement> _markers;
    std::optional<MarkerElement> _current;
};

class StatusPickerView : public ListPickerView {
public:
    StatusPickerView(QVector<kit::StatusRow> rows, QWidget *parent = nullptr);
};

// How a person list looks where it is not the performer list of a task: its title, the text of
// its Reset link, whether it ends with "Add employee", and whether the chosen entry is shaded
// besides its tick. Empty texts keep "Performer" and "Reset".
struct AssignPickerLook {
    QString title;
    QString resetText;
    bool addEmployee = true;
    bool selectionBackground = true;
};

class AssignPickerView : public ListPickerView {
public:
    AssignPickerView(QList<Persons> persons, QString login, QWidget *parent = nullptr, AssignPickerLook look = {});

    // The members not listed yet (by e-mail in any case) join the end of the list.
    void addMembers(const QList<Persons> &members);

private:
    void searchChanged(const QString &text);
    void fill(const QString &query);
    // The leading picture of a row: the person's photo by uid where the app shows photos, the
    // first letter on the name's colour otherwise, and the filters' own icons for their entries.
    QIcon personIcon(const Persons &p);
    void refreshAvatars();
    QList<Persons> _persons;
    QString _login;
    AssignPickerLook _look;
    QHash<QString, QPointer<QWidget>> _avatars; // by uid, hidden: drawn into the rows' icons
    int _typed = -1; // the entry of a typed address, when one is offered
};

// ---- openers (popover on `side` of the anchor) --------------------------------------------

using Side = kit::DesktopSelectorSide;
QCoro::Task<std::optional<std::optional<ProjectElement>>>
showDesktopProjectPickerDialog(QWidget *anchor, QMap<int, QList<ProjectElement>> groups, QString currentUid,
                               Side side = Side::left, bool showReset = false);
QCoro::Task<std::optional<QList<TagElement>>>
showDesktopTagPickerDialog(QWidget *anchor, QList<TagElement> tree, QStringList selectedUids, Side side = Side::left);
// showReset offers "Reset" without a current colour (a selection of tasks with several colours);
// onReset hears that it was chosen, which the answer alone cannot tell from a dismissal then.
QCoro::Task<std::optional<MarkerElement>> showDesktopMarkerPickerDialog(QWidget *anchor, QList<MarkerElement> markers,
                                                                        std::optional<MarkerElement> current,
                                                                        Side side = Side::left, bool showReset = false,
                                                                        std::function<void()> onReset = {});
QCoro::Task<std::optional<int>> showDesktopStatusPicker(QWidget *anchor, QVector<kit::StatusRow> rows,
                                                        Side side = Side::bottom);
QCoro::Task<std::optional<QList<Persons>>>
showDesktopAssignPickerDialog(QWidget *anchor, QString login, QList<Persons> persons, Side side = Side::left);
QCoro::Task<std::optional<QList<Persons>>>
showDesktopAssignPickerDialog(QWidget *anchor, QString login, QList<Persons> persons, Side side, AssignPickerLook look);

} // namespace vel::pickers
