#pragma once

// Which board the desktop Boards pane shows: every board of the user's own and shared trees by
// uid, the boards each sidebar section lists (favourites, own, shared), and the selection with
// the section it was made in. The home screen keeps one while it lives; it is cleared at
// sign-out. Listeners hear every synchronisation and every change of the selection.

#include "domain/models/boards/board_elements.h"
#include "domain/stream/event_bus.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <optional>

namespace vel {
struct LoadedBoardsState;
}

namespace vel::boards_pane {

enum class DesktopBoardsSection { favorites, own, shared };
QString desktopBoardsSectionText(DesktopBoardsSection section);

class DesktopBoardsSelectionController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Rebuilds the indexes from the boards and repairs the selection; always notifies.
    void synchronize(const LoadedBoardsState &state);
    // Selects a board as listed in a section; notifies only when something changed.
    void select(const QString &uid, DesktopBoardsSection section);
    // Forgets everything; notifies.
    void clear();
    // The board the next form opened (form number `opening`, see boardFormOpenings) makes is
    // selected once the lists hold it; a board made by a form opened later elsewhere is not.
    void selectNextCreatedBoard(int opening);
    // Set while a card or column of the shown board is dragged (no notification).
    void setDragActive(bool active) { _dragActive = active; }

    const std::optional<BoardElement> &selectedBoard() const { return _selected; }
    std::optional<DesktopBoardsSection> selectedSection() const { return _section; }
    bool synchronised() const { return _synchronised; }
    bool dragActive() const { return _dragActive; }
    // The uids a section lists, in order.
    QStringList sectionUids(DesktopBoardsSection section) const;
    bool contains(const QString &uid) const { return _boards.contains(uid); }

Q_SIGNALS:
    void changed();

private:
    std::optional<DesktopBoardsSection> firstSection(const QString &uid) const;
    void index(DesktopBoardsSection section, const QList<BoardElement> &boards);

    QHash<QString, BoardElement> _boards;
    QStringList _lists[3];
    QSet<QString> _sets[3];
    std::optional<BoardElement> _selected;
    std::optional<DesktopBoardsSection> _section;
    bool _synchronised = false;
    bool _dragActive = false;
    std::optional<int> _awaitedOpening;
    QString _created; // made by the awaited form, selected when it is listed
    BusSubscription _boardBus;
};

} // namespace vel::boards_pane
