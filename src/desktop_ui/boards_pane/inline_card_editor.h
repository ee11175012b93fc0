#pragma once

// A new card typed straight into a column of the desktop board: one text field at the top or
// the bottom of the column. Enter saves the card (and, with continuous creation on, clears the
// field for the next one); leaving the field saves what was typed and closes; Escape drops it.
// A held Enter, a second Enter while a save runs and the Enter that confirms an input-method
// composition create nothing more.

#include "domain/models/boards/board_elements.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QPlainTextEdit;

namespace vel {

class AddCardCubit;
class SettingsService;

namespace boards_pane {

struct InlineCardEditorSetup {
    QString boardUid;
    QString columnUid;
    QList<CardElement> cards; // the column's cards, in order
    bool atTop = false;
    std::function<void()> onClose; // called once; the caller removes the editor
    std::shared_ptr<AddCardCubit> addCard;
    SettingsService *settings = nullptr; // "continuousCreateTasks"
};

class DesktopInlineCardEditor : public QWidget {
    Q_OBJECT
public:
    explicit DesktopInlineCardEditor(InlineCardEditorSetup setup, QWidget *parent = nullptr);
    ~DesktopInlineCardEditor() override;

    // Ends the typing, saving when there is text: true when the editor may give way (closed,
    // nothing to save, or saved), false when the save failed or could not run.
    QCoro::Task<bool> finish(bool enter = false);
    QPlainTextEdit *field() const { return _field; }
    // The column's cards as they are now: the next card is placed among these.
    void setCards(QList<CardElement> cards) { _s.cards = std::move(cards); }
    bool saving() const { return _pending != nullptr; }
    bool isClosedEditor() const { return _closed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<bool> save(QString text);
    void close();

    InlineCardEditorSetup _s;
    QPlainTextEdit *_field;
    std::shared_ptr<std::optional<bool>> _pending; // the running save's result, once known
    bool _keepOpen = false;
    bool _closed = false;
    bool _composing = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace boards_pane
} // namespace vel
