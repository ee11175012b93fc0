/*
 * Keeps the board lists behind the sidebar and settles which board is selected after every reload.
 * synchronize() flattens the loaded trees into one uid map and three section lists, then repairs
 * the selection against them. select() accepts only what that index holds, so the uid of a freshly
 * made board waits in _created until a synchronisation lists it. Each section has a list for the
 * order and a set for quick lookup, and the two must be filled and cleared together.
 */
#include "desktop_ui/boards_pane/desktop_boards_selection.h"

#include "domain/bloc/boards/boards_bloc.h"
#include "domain/stream/app_events.h"
#include "domain/stream/event_buses.h"
#include "screens/boards/board_form_sheet.h"

namespace vel::boards_pane {

namespace {
constexpr DesktopBoardsSection kSectionOrder[] = {DesktopBoardsSection::favorites, DesktopBoardsSection::own,
                                                  DesktopBoardsSection::shared};
// The enum values double as indexes into _lists and _sets, so they must stay 0 to 2.
int slot(DesktopBoardsSection s) { return int(s); }
} // namespace

QString desktopBoardsSectionText(DesktopBoardsSection section) {
    switch (section) {
    case DesktopBoardsSection::favorites: return QStringLiteral("DesktopBoardsSection.favorites");
    case DesktopBoardsSection::own: return QStringLiteral("DesktopBoardsSection.own");
    case DesktopBoardsSection::shared: return QStringLiteral("DesktopBoardsSection.shared");
    }
    return {};
}

void DesktopBoardsSelectionController::index(DesktopBoardsSection section, const QList<BoardElement> &boards) {
    // Depth first, each board before its sub-boards; the first occurrence of a uid wins.
    for (const BoardElement &b : boards) {
        if (!_sets[slot(section)].contains(b.uid)) {
            _sets[slot(section)].insert(b.uid);
            _lists[slot(section)].push_back(b.uid);
        }
        // The map is shared by the sections: a board found in both trees keeps the copy indexed
        // first.
        if (!_boards.contains(b.uid)) {
            BoardElement flat = b;
            // Stored boards carry no children; each sub-board gets its own entry through the
            // recursion below.
            flat.subElements.clear();
            _boards.insert(b.uid, std::move(flat));
        }
        index(section, b.subElements);
    }
}

void DesktopBoardsSelectionController::synchronize(const LoadedBoardsState &state) {
    _boards.clear();
    for (int i = 0; i < 3; ++i) {
        _lists[i].clear();
        _sets[i].clear();
    }
    // Favourites come last because they are filtered by _boards: favourites X, A, A with only A in
    // the trees list just A.
    index(DesktopBoardsSection::own, state.ownBoards);
    index(DesktopBoardsSection::shared, state.sharedBoards);
    const int fav = slot(DesktopBoardsSection::favorites);
    for (const auto &f : state.favoriteBoards)
        if (f && _boards.contains(f->uidValue) && !_sets[fav].contains(f->uidValue)) {
            _sets[fav].insert(f->uidValue);
            _lists[fav].push_back(f->uidValue);
        }
    _synchronised = true;
    // If the new board is not listed yet, _created stays set and a later synchronisation picks it
    // up.
    if (!_created.isEmpty() && _boards.contains(_created)) {
        // The board just made from this tab's form is the one shown.
        _selected = _boards.value(_created);
        _section = firstSection(_created);
        _created.clear();
    } else if (_selected && _boards.contains(_selected->uid)) {
        // Takes the fresh copy, so changed fields reach the listeners. The section stays while it
        // still lists the board; one dropped from the favourites moves on to own or shared.
        _selected = _boards.value(_selected->uid);
        if (!_section || !_sets[slot(*_section)].contains(_selected->uid)) _section = firstSection(_selected->uid);
    } else {
        // The selected board is gone or there was none: the first board of the first section with
        // entries is taken, and with no boards at all the selection stays empty.
        _selected.reset();
        _section.reset();
        for (DesktopBoardsSection s : kSectionOrder)
            if (!_lists[slot(s)].isEmpty()) {
                _selected = _boards.value(_lists[slot(s)].first());
                _section = s;
                break;
            }
    }
    Q_EMIT changed();
}

void DesktopBoardsSelectionController::select(const QString &uid, DesktopBoardsSection section) {
    if (!_boards.contains(uid) || !_sets[slot(section)].contains(uid)) return;
    // The same board picked in another section is still a change, as the section is part of the
    // selection.
    if (_selected && _selected->uid == uid && _section == section) return;
    _selected = _boards.value(uid);
    _section = section;
    Q_EMIT changed();
}

void DesktopBoardsSelectionController::selectNextCreatedBoard(int opening) {
    _awaitedOpening = opening;
    // One subscription serves all calls; a repeated call only replaces the awaited number.
    if (_boardBus.isActive()) return;
    _boardBus = BoardsEventBus::instance().listen([this](const BoardsEventBus::EventPtr &e) {
        const auto *made = dynamic_cast<const BoardCreatedEvent *>(e.get());
        if (!made || made->boardUid.isEmpty() || !_awaitedOpening) return;
        // With opening 5 awaited, a form opened since then makes the counter read 6 and the board
        // is not taken. Either way this event ends the wait.
        if (boards_ui::boardFormOpenings() == *_awaitedOpening) _created = made->boardUid;
        _awaitedOpening.reset();
    });
}

void DesktopBoardsSelectionController::clear() {
    _boards.clear();
    for (int i = 0; i < 3; ++i) {
        _lists[i].clear();
        _sets[i].clear();
    }
    _selected.reset();
    _section.reset();
    // Lets readers tell lists not loaded yet from a user without boards.
    _synchronised = false;
    _dragActive = false;
    Q_EMIT changed();
}

QStringList DesktopBoardsSelectionController::sectionUids(DesktopBoardsSection section) const {
    return _lists[slot(section)];
}

std::optional<DesktopBoardsSection> DesktopBoardsSelectionController::firstSection(const QString &uid) const {
    for (DesktopBoardsSection s : kSectionOrder)
        if (_sets[slot(s)].contains(uid)) return s;
    return std::nullopt;
}

} // namespace vel::boards_pane
