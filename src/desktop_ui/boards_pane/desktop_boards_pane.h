#pragma once

// The desktop Boards tab: a 320 px sidebar that lists the user's boards in three sections
// (favourites, own with its add button, shared) beside the content, which shows the selected
// board's kanban screen. The content owns one board holder for the board it shows; a switch to
// another board first lets the old holder finish closing, then makes the new one.

#include "desktop_ui/boards_pane/desktop_boards_selection.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace vel {

class BoardsBloc;
class KanbanBloc;

namespace boards_ui {
class BoardSection;
}
namespace kanban_ui {
class KanbanScreen;
}

namespace boards_pane {

class DesktopBoardsSidebar : public QWidget {
    Q_OBJECT
public:
    // onSelected: a row was chosen in a section (the pane decides whether it counts).
    DesktopBoardsSidebar(DesktopBoardsSelectionController &controller, std::shared_ptr<BoardsBloc> bloc,
                         std::function<void(const QString &, DesktopBoardsSection)> onSelected,
                         QWidget *parent = nullptr);
    boards_ui::BoardSection *section(DesktopBoardsSection s) const { return _sections[int(s)]; }
    QWidget *sectionHeader(DesktopBoardsSection s) const { return _headers[int(s)]; }
    QWidget *addButton() const { return _add; }

private:
    void refresh();

    DesktopBoardsSelectionController &_controller;
    std::shared_ptr<BoardsBloc> _bloc;
    boards_ui::BoardSection *_sections[3] = {};
    QWidget *_headers[3] = {};
    QWidget *_add = nullptr;
};

class DesktopBoardContent : public QWidget {
    Q_OBJECT
public:
    DesktopBoardContent(DesktopBoardsSelectionController &controller, QWidget *parent = nullptr);
    ~DesktopBoardContent() override;

    // Where the shell puts its sidebar toggle (it moves into the kanban screen's header while a
    // board is shown).
    QHBoxLayout *header() const { return _headerRow; }
    // The board shown, none while switching or with nothing selected.
    kanban_ui::KanbanScreen *screen() const { return _screen; }
    // The holder of the board shown (the content owns it).
    std::shared_ptr<KanbanBloc> holder() const { return _bloc; }
    DesktopBoardsSelectionController &controller() const { return _controller; }
    QString shownBoardUid() const;
    bool switching() const { return _switching; }
    // "spinner", "empty" or "board".
    QString bodyState() const;
    QLabel *emptyText() const { return _emptyText; }
    QWidget *emptyAddButton() const { return _emptyAdd; }
    // Whether the Boards tab is the visible one (tests set it; the widget's own visibility
    // does it in the program).
    void setActive(bool active);

protected:
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    void onSelectionChanged();
    void activateSelectedBoard();
    void showScreen(const BoardElement &board);
    void dropScreen();
    void refreshBody();

    DesktopBoardsSelectionController &_controller;
    std::optional<BoardElement> _board;
    std::shared_ptr<KanbanBloc> _bloc;
    QPointer<kanban_ui::KanbanScreen> _screen;
    bool _switching = false;
    bool _active = false;
    bool _initialised = false;
    QStackedWidget *_stack;
    QWidget *_page;
    QHBoxLayout *_headerRow;
    QWidget *_spinner;
    QWidget *_empty;
    QLabel *_emptyText;
    QWidget *_emptyAdd;
    QWidget *_screenHolder;
    QVBoxLayout *_screenColumn;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The pane's two parts for the shell: the sidebar (its collapsible panel) and the content.
struct DesktopBoardsPaneParts {
    DesktopBoardsSidebar *sidebar = nullptr;
    DesktopBoardContent *content = nullptr;
};
// Builds the pane over the boards catalogue; the controller lives as long as the content.
// A row chosen in the sidebar counts unless a drag runs or a page covers the pane; it returns
// the tab's navigator to its first page, then selects.
DesktopBoardsPaneParts makeDesktopBoardsPane(std::shared_ptr<BoardsBloc> bloc, QWidget *parent);

} // namespace boards_pane
} // namespace vel
