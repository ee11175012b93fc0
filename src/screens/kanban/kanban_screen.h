#pragma once

// The screen of one kanban board: a header with the board's name (or "Archive <name>", or the
// inline search), the people online, the filter, archive and menu buttons; a body that shows the
// loading outline, a "Try again" view or the board's columns (the archive in their place while it
// is shown); and the zoom button. The screen drives the board's holder and keeps the user's
// presence on the board while it is the visible page.

#include "domain/bloc/boards/board_access.h"
#include "domain/bloc/kanban/kanban_models.h"

#include <QCoroTask>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <memory>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QHBoxLayout;

namespace vel {

class KanbanBloc;
class KanbanPresenceCubit;
class InspectorSocketService;

namespace kanban_ui {

class KanbanColumnsView;
class KanbanArchiveList;
class KanbanOnlineUsers;
struct BoardMenuInput;

// The board menu: "Copy link", "Board statistics" (not for readers), "Board properties".
struct KanbanMenuEntry {
    QString key;
    QString icon;
};
std::vector<KanbanMenuEntry> kanbanMenuEntries(BoardUserRole role);
// The mode of the board form that "Board properties" opens: the creator and the admins edit it.
bool editsBoardProperties(const QString &login, const QString &creatorEmail, const QList<Persons> &members);

class KanbanScreen : public QWidget {
    Q_OBJECT
public:
    // The screen with a holder of its own, built from the service locator.
    static QWidget *create(const QString &boardUid, const QString &boardName, int tabIndex, QWidget *parent);

    KanbanScreen(std::shared_ptr<KanbanBloc> bloc, std::shared_ptr<KanbanPresenceCubit> presence,
                 InspectorSocketService *socket, QString boardUid, QString boardName, int tabIndex,
                 QWidget *parent = nullptr);
    ~KanbanScreen() override;

    KanbanBloc &bloc() const { return *_bloc; }
    const QString &boardUid() const { return _boardUid; }
    QString title() const;
    double zoom() const { return _zoom; }
    BoardUserRole role() const { return _access.role; }
    const QStringList &members() const { return _access.members; }
    const std::optional<Board> &board() const { return _board; }
    std::optional<QColor> boardColor() const { return _boardColor; }
    QString coverImagePath() const { return _coverPath; }
    const QPixmap &coverPicture() const { return _cover; }
    // "loading", "error", "board", "archive" or "archive_loading".
    QString bodyState() const;
    bool searchMode() const;
    bool archiveMode() const;
    bool filtersActive() const;

    QAbstractButton *backButton() const { return _back; }
    QAbstractButton *filterButton() const { return _filter; }
    QAbstractButton *archiveButton() const { return _archive; }
    QAbstractButton *menuButton() const { return _menu; }
    QAbstractButton *closeSearchButton() const { return _closeSearch; }
    QAbstractButton *zoomButton() const { return _zoomButton; }
    QAbstractButton *retryButton() const { return _retry; }
    QLineEdit *searchField() const { return _search; }
    KanbanOnlineUsers *onlineUsers() const { return _online; }
    KanbanArchiveList *archiveList() const { return _archiveList; }
    KanbanColumnsView *columnsView() const { return _columns; }

    void toggleZoom();
    // Reads the board row again (colour, cover, the user's role and the members); a refresh that
    // a newer one overtook changes nothing.
    QCoro::Task<> refreshAppearance();
    QCoro::Task<> openFilters();
    QCoro::Task<> openMenu(std::optional<QPointF> anchor);
    QCoro::Task<> openBoardProperties();
    void copyLink();
    QCoro::Task<> openStatistics();

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void render(const KanbanState &s);
    void onLoaded(const LoadedKanbanState &s);
    double storedZoom() const;
    // The cards of a column that the board's filters and search let through.
    QList<CardElement> visibleCards(const QList<CardElement> &cards) const;
    void placeZoomButton();

    std::shared_ptr<KanbanBloc> _bloc;
    std::shared_ptr<KanbanPresenceCubit> _presence;
    InspectorSocketService *_socket;
    QString _boardUid;
    QString _boardName;
    int _tabIndex;
    double _zoom = 1.0;
    std::optional<Board> _board;
    BoardAccess _access;
    std::optional<QColor> _boardColor;
    QString _coverPath;
    QString _coverStamp; // modification time and size of the decoded cover file
    QPixmap _cover;
    quint64 _appearanceRequest = 0;
    bool _announced = false;
    quint64 _failedWritesShown = 0;

    QWidget *_header;
    QAbstractButton *_back;
    QLabel *_title;
    QLineEdit *_search;
    KanbanOnlineUsers *_online;
    QAbstractButton *_filter;
    QAbstractButton *_archive;
    QAbstractButton *_menu;
    QAbstractButton *_closeSearch;
    QStackedWidget *_body;
    QWidget *_loading;
    QWidget *_error;
    QAbstractButton *_retry;
    KanbanColumnsView *_columns;
    KanbanArchiveList *_archiveList;
    QWidget *_archiveLoading;
    QWidget *_archiveShimmer;
    QAbstractButton *_zoomButton;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace kanban_ui
} // namespace vel
