#pragma once

// The card window: one kanban card in a wide dialog over the main window. The header (close,
// the card's column, the archive button, the card menu; a 160 px banner when the card has a
// cover picture, 62 px while the content is scrolled) above two columns: the name, the
// description, the checklist and the place of the card's discussion on the left, the 280 px
// property column (responsible, term, cover, budget, move) on the right. One card holder per
// window stores every change; the window redraws from its states.
//
// Closing, by whatever way, first commits what is typed (name, description, checklist); the
// holder then finishes its queued writes before it closes, and a failed write is shown on the
// application's window.

#include "core/helpers/enums.h"
// The bloc header names the bus types without including them.
#include "domain/stream/app_events.h"
#include "domain/bloc/card_properties/card_properties_bloc.h"
#include "screens/widgets/kit/completer.h"

#include <QMap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace vel::kit {
class IconButton;
class Route;
} // namespace vel::kit

namespace vel {
class DescriptionEditorField;
class DesktopDescriptionEditorNotifier;
class ChecklistEditorCubit;
class CardChecklistSection;
namespace card {
class CardCoverCubit;
}
} // namespace vel

namespace vel::card_details {

enum class CardMenuAction;
class CardDiscussionPart;

struct CardWindowArgs {
    CardElement card;                   // a placeholder (uid only) while the card is not stored
    QMap<QString, QString> columnNames; // the opener's board columns; empty from links
    QString returnBoardUid;             // the presence location when the window closes
    bool openBoardWhenSynced = false;   // from a notification for a card not yet stored
};

// The pickers the window opens; tests replace them (none: the application's dialogs).
struct CardPickers {
    std::function<QCoro::Task<std::optional<QString>>(QWidget *anchor)> archive; // "SuccessStage" / "FailStage"
    std::function<QCoro::Task<bool>(QWidget *context)> restoreQuestion;
    std::function<QCoro::Task<std::optional<qint64>>(QWidget *context, qint64 current)> budget;
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context, QList<std::pair<QString, QString>> rows,
                                                      QString current, bool archived)>
            move; // a column uid, or "" for "Move to another board"
    std::function<QCoro::Task<std::optional<Stage>>(QWidget *context, QString boardUid, QString stage)> otherBoard;
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context, QString color)> color;      // "" removes
    std::function<QCoro::Task<std::optional<QString>>(QWidget *anchor, bool hasCover)> coverAction; // cover/color/reset
    std::function<QCoro::Task<std::optional<std::pair<QDateTime, QDateTime>>>(QWidget *context, const CardElement &)>
            term;
    std::function<QCoro::Task<std::optional<QList<Persons>>>(QWidget *anchor, QString login, QList<Persons>)> people;
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context)> picture; // a picture file for the cover
    std::function<void(QWidget *context, QString message)> error;                  // a refusal shown to the user
};
CardPickers &cardPickers();

class CardDetailsWindow : public QWidget {
    Q_OBJECT
public:
    CardDetailsWindow(std::shared_ptr<card::CardPropertiesBloc> holder, CardWindowArgs args, QWidget *parent = nullptr);
    ~CardDetailsWindow() override;

    card::CardPropertiesBloc &holder() const { return *_holder; }
    const CardElement &card() const { return _holder->card(); }
    BoardUserRole role() const { return _role; }
    bool roleResolved() const { return _roleResolved; }
    // Waits for the role (tests).
    QCoro::Task<> resolveRole();

    QWidget *header() const { return _header; }
    QWidget *loadingIndicator() const { return _loading; }
    kit::IconButton *closeButton() const { return _close; }
    kit::IconButton *archiveButton() const { return _archive; }
    kit::IconButton *menuButton() const { return _menu; }
    QLabel *columnLabelWidget() const { return _column; }
    QPlainTextEdit *nameEdit() const { return _name; }
    DescriptionEditorField *descriptionField() const { return _description; }
    CardChecklistSection *checklist() const { return _checklist; }
    ChecklistEditorCubit *checklistEditor() const { return _checklistEditor.get(); }
    QScrollArea *contentArea() const { return _contentScroll; }
    QWidget *discussionPlace() const { return _discussion; }
    // The discussion preview and entry, once the user's role is known (none without the
    // signed-in services).
    CardDiscussionPart *discussion() const { return _discussionPart; }
    // The property column's blocks by name ("performer", "performerOffer", "term", "termOffer",
    // "cover", "coverOffer", "budget", "budgetOffer", "move"); none when not shown.
    QWidget *block(const QString &name) const;
    QStringList blockNames() const;
    QString blockText(const QString &name) const;
    bool coverShown() const { return !_coverFile.isEmpty(); }
    bool coverCollapsed() const { return _coverCollapsed; }
    bool filesOnly() const { return _filesOnly; }

    // What the controls run (tests drive them through these).
    QCoro::Task<> openMenu();
    QCoro::Task<> runMenuAction(CardMenuAction action);
    QCoro::Task<> archiveOrRestore();
    QCoro::Task<> pickPerformer();
    QCoro::Task<> pickTerm();
    QCoro::Task<> pickCover();
    // The "Cover" entry: a picture file becomes the cover (at most 50 MB, one that decodes).
    QCoro::Task<> pickCoverPicture();
    QCoro::Task<> pickBudget();
    QCoro::Task<> pickMove();
    // The content scrolled to offset (towards the start or not).
    void contentScrolled(int offset, bool towardsStart);

    // Commits the name, the description and the checklist.
    void commitEditors();
    // Takes this window's own route away (whatever lies above it stays).
    void closeWindow();
    // The close button's way: a long description's write-back is awaited with the loop running,
    // then the window closes.
    static QCoro::Task<> closeAfterWriteBack(QPointer<CardDetailsWindow> self);
    void setRoute(kit::Route *route);
    // Ends a holder: queued writes first, then the close, then its running handlers.
    static QCoro::Task<> finishAndClose(std::shared_ptr<card::CardPropertiesBloc> holder);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void buildHeader(QVBoxLayout *into);
    void buildColumns(QVBoxLayout *into);
    void apply(const card::CardPropertiesState &state);
    void refresh();
    void refreshHeader();
    void refreshBlocks();
    void refreshEditable();
    void readCover();
    QCoro::Task<> loadColumnName();
    QCoro::Task<> openBoardAfterSync();
    void commitName();

    std::shared_ptr<card::CardPropertiesBloc> _holder;
    std::unique_ptr<card::CardCoverCubit> _cover;
    CardWindowArgs _args;
    BoardUserRole _role = BoardUserRole::reader;
    bool _roleResolved = false;
    bool _built = false;
    bool _closing = false;
    bool _filesOnly = false;
    bool _coverCollapsed = false;
    bool _busy = false;
    QString _coverFile;
    QString _columnName;
    QString _committedName;
    QVBoxLayout *_root = nullptr;
    QWidget *_loading = nullptr;
    QWidget *_header = nullptr;
    kit::IconButton *_close = nullptr;
    kit::IconButton *_archive = nullptr;
    kit::IconButton *_menu = nullptr;
    QWidget *_columnChip = nullptr;
    QLabel *_column = nullptr;
    QWidget *_columnIcon = nullptr;
    QScrollArea *_contentScroll = nullptr;
    QPlainTextEdit *_name = nullptr;
    DescriptionEditorField *_description = nullptr;
    QString _descriptionText;
    DesktopDescriptionEditorNotifier *_activeEditor = nullptr;
    std::unique_ptr<ChecklistEditorCubit> _checklistEditor;
    CardChecklistSection *_checklist = nullptr;
    QWidget *_discussion = nullptr;
    CardDiscussionPart *_discussionPart = nullptr;
    QVBoxLayout *_blocks = nullptr;
    QMap<QString, QWidget *> _blockWidgets;
    QPointer<kit::Route> _route;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Builds a card holder over the application's services (from the locator); a failed write
// shows on the application's window.
std::shared_ptr<card::CardPropertiesBloc> makeCardPropertiesHolder(CardElement card);

// Opens the card window over the window of context; a card already open is not opened twice.
// Completes when the window closed.
Completer<QVariant> showCardDetails(QWidget *context, CardWindowArgs args);
// A card tapped on a board: the board's columns name the card's column.
void openCardFromBoard(QWidget *context, const CardElement &card, const QList<KanbanColumnElement> &columns,
                       const QString &boardUid);
// The route "/card_details" of links and notifications: "card" (a uid), "board" (optional uid),
// "waitForSync" (bool). Arguments that are not uid-shaped open nothing.
Completer<QVariant> openCardRoute(QWidget *context, const QVariantMap &arguments);

} // namespace vel::card_details
