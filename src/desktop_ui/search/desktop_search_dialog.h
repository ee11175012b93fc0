#pragma once

// The global search as a large dialog over the window: the field, the result kinds as tabs in
// their fixed order, the completed filter, the empty states and the result lists. It closes with
// the list or board the user chose to open.

#include "domain/bloc/organisation/organisation_blocs.h"
#include "domain/cubit/search/search_cubit.h"
#include "domain/cubit/search/search_list_cubit.h"
#include "domain/models/elements/task_argument.h"
#include "screens/widgets/accessibility/painted_nodes.h"
#include "screens/widgets/kit/completer.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QListView>
#include <QMetaType>
#include <QStyledItemDelegate>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QHBoxLayout;
class QVBoxLayout;

namespace vel {
namespace kit {
class Navigator;
}
class BoardsService;
class OverviewTabBarCubit;
class TaskListBloc;
class DesktopTaskListView;
} // namespace vel

namespace vel::search_ui {

// What the dialog closed with: a task list to show, or a board to open.
struct DesktopSearchResult {
    std::optional<TaskArgument> argument;
    QString boardUid;
    QString boardName;
};

} // namespace vel::search_ui

Q_DECLARE_METATYPE(vel::search_ui::DesktopSearchResult)

namespace vel::search_ui {

// min(window − 48, 880) × min(window − 48, 600), never below zero.
QSize desktopSearchDialogSize(QSize window);

// The forest flattened depth first: each uid once, at its first place, matching items only
// (children are visited whether their parent matched or not).
QList<ProjectElement> matchingSearchItems(const QList<ProjectElement> &forest,
                                          const std::function<bool(const ProjectElement &)> &match);
QList<TagElement> matchingSearchItems(const QList<TagElement> &forest,
                                      const std::function<bool(const TagElement &)> &match);

// The marks of a found card's footer, in order: "budget", "files", "comments", "description",
// "checklist n/m"; empty when it has none of them (and no performer).
QStringList cardFooterMarks(const CardElement &card);

// One row of a result list.
struct SearchRow {
    enum class Kind { plain, marker, card, column };
    Kind kind = Kind::plain;
    QString key;
    QString icon;
    QColor iconTint;
    QString title;
    QString subtitle; // board name of a card or column
    QString subtitleIcon;
    std::optional<QColor> fill;
    std::optional<QColor> text;
    QStringList marks;
    QString performer;
    QString coverPath;        // an existing cover file of a card
    QString iconCover;        // an existing cover file of a board, shown in place of the icon
    bool sharedBadge = false; // the cover of someone else's board carries the person icon
    std::function<void()> onTap;
};

class SearchResultModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(std::vector<SearchRow> rows);
    const std::vector<SearchRow> &rows() const { return _rows; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::vector<SearchRow> _rows;
};

// The rounded result surfaces, painted.
class SearchResultDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    static int rowHeight(const SearchRow &row);
};

// Each result is an accessible node ("R:<row>") whose press runs its tap.
class SearchResultList : public QListView, public a11y::PaintedNodeSource {
    Q_OBJECT
public:
    explicit SearchResultList(QWidget *parent = nullptr);
    SearchResultModel *resultModel() const { return _model; }
    // Runs the tap action of a row (what a click does).
    void tap(int row);

    int nodeCount(const QString &parent) const override;
    QString nodeKey(const QString &parent, int index) const override;
    int nodeIndex(const QString &parent, const QString &key) const override;
    std::optional<a11y::PaintedNode> node(const QString &key) const override;
    void nodeAction(const QString &key, const QString &action) override;
    QWidget *nodeSurface() const override { return viewport(); }
    std::optional<QAccessible::Role> widgetRole() const override { return QAccessible::List; }

private:
    SearchResultModel *_model;
};

// A result kind's tab.
class SearchTab : public QAbstractButton {
    Q_OBJECT
public:
    // The dialog's tabs are filled buttons; the page's are outlined chips, its column tab singular.
    SearchTab(SearchType type, bool selected, QWidget *parent = nullptr, bool isDialog = true);
    SearchType type() const { return _type; }
    bool isSelectedTab() const { return _selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    SearchType _type;
    bool _selected;
    bool _isDialog;
};
QString searchTabTitle(SearchType type, bool isDialog = true);

// The services the dialog reads; built from the service locator by showDesktopSearchDialog.
struct SearchDialogEnvironment {
    std::shared_ptr<SearchService> search;
    std::shared_ptr<SyncService> sync;
    std::shared_ptr<SettingsService> settings;
    std::shared_ptr<UserStorage> users;
    std::shared_ptr<BoardsService> boards;
    std::shared_ptr<ProjectsBloc> projects;
    std::shared_ptr<TagsBloc> tags;
    std::shared_ptr<MarkersBloc> markers;
    // A task list holder for the task results (none: the tab lists nothing).
    std::function<std::shared_ptr<TaskListBloc>()> makeTaskList;
    // The folder of the local database files (the card covers lie below it).
    std::function<QString()> databasesFolder;
};
// Where the app says the database files are (set at start-up).
std::function<QString()> &databasesFolderSource();

// The search in one of its two presentations: the dialog over the window (it closes with the
// chosen list or board), or the page "/search_screen" of the Today, Tasks or Boards tab, whose
// results open on the tab's own navigator and which marks its tab as showing search while open.
class DesktopSearchDialog : public QWidget {
    Q_OBJECT
public:
    DesktopSearchDialog(std::shared_ptr<SearchCubit> cubit, SearchDialogEnvironment env, QWidget *parent = nullptr,
                        bool isDialog = true, int tabIndex = 1, std::shared_ptr<OverviewTabBarCubit> tabBar = nullptr);
    ~DesktopSearchDialog() override;
    bool isDialog() const { return _isDialog; }
    // The page's background picture (an empty text, or nothing found) is shown.
    bool backgroundShown() const;
    SearchCubit &cubit() const { return *_cubit; }
    QLineEdit *field() const { return _field; }
    QAbstractButton *clearButton() const { return _clear; }
    QAbstractButton *completedButton() const { return _completed; }
    QLabel *caption() const { return _caption; }
    QList<SearchTab *> tabs() const;
    // The shown empty state's title, or empty while results (or nothing) show.
    QString emptyTitle() const;
    bool loadingShown() const;
    SearchResultList *resultList() const { return _list; }
    DesktopTaskListView *taskList() const { return _taskView; }
    SearchCardsCubit *cards() const { return _cards.get(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void onState(const SearchState &s);
    void rebuildTabs(const SearchState &s);
    void rebuildResults(const SearchState &s);
    void showRows(std::vector<SearchRow> rows);
    void fillFromHolders(SearchType type, const QString &query);
    void reloadBoards();
    void choose(DesktopSearchResult result);
    void openTask(const QString &uid);
    void openCard(const CardElement &card);
    bool _isDialog = true;
    int _tabIndex = 1;
    std::shared_ptr<OverviewTabBarCubit> _tabBar;
    QWidget *_background = nullptr;
    std::shared_ptr<SearchCubit> _cubit;
    SearchDialogEnvironment _env;
    QLineEdit *_field = nullptr;
    QAbstractButton *_clear = nullptr;
    QAbstractButton *_completed = nullptr;
    QLabel *_caption = nullptr;
    QWidget *_tabsRow = nullptr;
    QHBoxLayout *_tabsLayout = nullptr;
    QStackedWidget *_stack = nullptr;
    QWidget *_empty = nullptr;
    QLabel *_emptyTitle = nullptr;
    QLabel *_emptySubtitle = nullptr;
    QLabel *_emptyPicture = nullptr;
    QWidget *_shimmer = nullptr;
    SearchResultList *_list = nullptr;
    QWidget *_taskHost = nullptr;
    DesktopTaskListView *_taskView = nullptr;
    std::shared_ptr<TaskListBloc> _taskBloc;
    std::shared_ptr<SearchCardsCubit> _cards;
    std::shared_ptr<SearchColumnsCubit> _columns;
    QList<BoardElement> _boards;
    QString _resultsKey;
    state::Subscription _sub, _listSub, _holderSubs[3];
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Lets the views inside a window's home open the global search the way the home does. The home
// makes itself the scope with its own opener; open() from a view inside it runs that opener, and
// from a view outside any scope pushes the page "/search_screen" on the view's navigator.
class DesktopSearchScope {
public:
    using Opener = std::function<Completer<QVariant>()>;
    // root's descendants open the search through onOpen (until root goes, or another opener).
    static void install(QWidget *root, Opener onOpen);
    // Completes when the dialog or the page has closed (at once when nothing could open).
    static Completer<QVariant> open(QWidget *context);
};

// Opens the dialog over the window; completes with a DesktopSearchResult, or nothing when it was
// closed without a choice. A second request while it is open is ignored (it completes empty).
Completer<QVariant> showDesktopSearchDialog(QWidget *context);

// The services of the search from the service locator (nothing without the search service).
std::optional<SearchDialogEnvironment> searchEnvironment();
// The page presentation for the home tab tabIndex (0 Today, 1 Tasks, 3 Boards).
QWidget *makeSearchScreenPage(int tabIndex, QWidget *parent);
// Makes the navigator of a home tab answer "/search_screen" with the page.
void installSearchRoute(kit::Navigator *navigator, int tabIndex);

} // namespace vel::search_ui
