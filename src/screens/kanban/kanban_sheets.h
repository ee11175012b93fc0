#pragma once

// The kanban screen's sheets and small controls: the filter sheet (responsible, creator, colour,
// a way into the search, reset), the board statistics dialog, the stack of people online on the
// board with its menu, and the board menu.

#include "domain/bloc/kanban/board_picker_cubits.h"
#include "domain/bloc/kanban/kanban_models.h"
#include "screens/kanban/kanban_logic.h"
#include "screens/widgets/overlays/glass_menu.h"

#include <QCoroTask>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QPainter;
class QTableWidget;
class QVBoxLayout;
class QGridLayout;

namespace vel::kanban_ui {

// ---- the filter sheet ----
enum class PersonFilterKind { responsible, creator };
// The entries of a person picker: the pseudo-entries first ("No responsible" for the responsible
// only, then "... is not me"), the signed-in user, then every other member; the current choice
// selected.
QList<Persons> personFilterEntries(PersonFilterKind kind, const QList<Persons> &members, const QString &login,
                                   const std::optional<Persons> &current);
// The choice after the picker answered: the first selected entry, none for an empty answer; a
// member picked a second time in the same opening of the sheet clears it (pseudo-entries stay).
std::optional<Persons> resolvePersonChoice(const QList<Persons> &answer, const QStringList &pickedThisOpening);
// "Apply": creator, responsible, colours, each only when chosen.
QList<BoardFilterRecord> filterRecords(const std::optional<Persons> &creator, const std::optional<Persons> &responsible,
                                       const QStringList &colors);

struct FilterSheetInput {
    QStringList colors; // the board's distinct card colours ("#RRGGBB")
    QList<Persons> members;
    QString login;
    QStringList selectedColors;
    std::optional<Persons> creator, responsible;
    std::function<void(QList<BoardFilterRecord>)> apply;
    std::function<void()> search, reset;
};

class KanbanFilterSheet : public QWidget {
    Q_OBJECT
public:
    explicit KanbanFilterSheet(FilterSheetInput input, QWidget *parent = nullptr);
    // The offered colours: none, or "" (no colour) followed by the board's colours.
    QStringList offeredColors() const { return _offered; }
    QStringList workingColors() const { return _colors; }
    void toggleColor(const QString &color);
    void setCreator(std::optional<Persons> p);
    void setResponsible(std::optional<Persons> p);
    void applyNow();
    void resetAll();

private:
    void refresh();
    QCoro::Task<> pickPerson(PersonFilterKind kind, QWidget *anchor);

    FilterSheetInput _in;
    QStringList _offered, _colors;
    std::optional<Persons> _creator, _responsible;
    QStringList _picked;
    QWidget *_creatorChip, *_responsibleChip;
    QLabel *_creatorName, *_responsibleName;
    QGridLayout *_grid = nullptr;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
QCoro::Task<> showFilterSheet(QWidget *context, FilterSheetInput input);

// ---- statistics ----
class KanbanStatisticsView : public QWidget {
    Q_OBJECT
public:
    KanbanStatisticsView(QString title, std::optional<BoardElement> board, QWidget *parent = nullptr);
    ~KanbanStatisticsView() override;
    QTableWidget *table() const { return _table; }
    void setRows(const QList<BoardStatRow> &rows);

private:
    QCoro::Task<> load();
    std::optional<BoardElement> _board;
    QTableWidget *_table;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
QCoro::Task<> showKanbanStatistic(QWidget *context, QString title, std::optional<BoardElement> board);

// ---- people online ----
// Users looking at a board or a card: the first maxVisible avatars side by side, each next one
// overlapping the one before by `overlap`, ringed when its user has a card open; a "+N" badge for
// the users not shown. Without users it takes no room.
// The "+N" disc of a presence stack: orange, its text shrunk until it fits.
void paintPresenceBadge(QPainter &p, const QRectF &disc, const QString &text);
// A presence stack painted from its top-left corner, for views that draw their people themselves:
// the initials of the first `maxVisible` users (ringed when on a card), each over the one before,
// then the badge of the rest. The placement is the stack widget's.
void paintPresenceAvatarStack(QPainter &p, QPointF topLeft, const QList<KanbanPresenceUser> &users, int maxVisible,
                              double radius, double overlap);

class KanbanPresenceAvatarStack : public QWidget {
public:
    KanbanPresenceAvatarStack(int maxVisible, double radius, double overlap, QWidget *parent = nullptr);
    void setUsers(const QList<KanbanPresenceUser> &users);
    const QList<KanbanPresenceUser> &users() const { return _users; }
    int shownAvatars() const { return int(_avatars.size()); }
    QString badgeText() const { return _badgeText; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void rebuild();
    int _maxVisible;
    double _radius;
    double _overlap;
    QList<KanbanPresenceUser> _users;
    QList<QWidget *> _avatars;
    QWidget *_badge = nullptr;
    QString _badgeText;
};

class KanbanOnlineUsers : public QWidget {
    Q_OBJECT
public:
    explicit KanbanOnlineUsers(QWidget *parent = nullptr);
    ~KanbanOnlineUsers() override;
    void setUsers(QList<KanbanPresenceUser> users);
    const QList<KanbanPresenceUser> &users() const { return _users; }
    bool menuOpen() const { return _menuOpen; }
    KanbanPresenceAvatarStack *stack() const { return _stack; }
    std::function<void(const KanbanPresenceUser &)> onUserTap;
    QSize sizeHint() const override;
    // The menu's rows: the name ("User" without one); only users on a card may be chosen.
    static std::vector<kit::MenuActionEntry> menuEntries(const QList<KanbanPresenceUser> &users, QWidget *context);

Q_SIGNALS:
    void usersChanged();

protected:
    void resizeEvent(QResizeEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    QCoro::Task<> showUsers();
    void placeStack();
    KanbanPresenceAvatarStack *_stack = nullptr;
    QList<KanbanPresenceUser> _users;
    bool _menuOpen = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel::kanban_ui
