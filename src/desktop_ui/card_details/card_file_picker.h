#pragma once

// Where the files attached in a card's discussion come from: a small picker with three sources
// (one video, several photos, documents) and "Close". The picker closes first and names the
// source; the system's open-file dialog for it opens after it is gone. A file over 50 MB is
// refused later by the upload, which the discussion reports with the size notice.

#include "desktop_ui/pickers/attachment_picker.h"

#include <QCoroTask>
#include <QStringList>
#include <QWidget>
#include <optional>

namespace vel::card_details {

// The sources are the task attachment picker's, chosen through the same dialogs.
using CardFileSource = pickers::AttachmentSource;

// The source picker's body.
class CardFilePickerDialog : public QWidget {
    Q_OBJECT
public:
    explicit CardFilePickerDialog(QWidget *parent = nullptr);
    // Closes the picker with the source.
    void choose(CardFileSource source);
    QList<QWidget *> rows() const { return _rows; }
    QWidget *closeButton() const { return _close; }

private:
    QList<QWidget *> _rows;
    QWidget *_close = nullptr;
    bool _chosen = false;
};

// The files chosen in the system's dialog for a source: one video, photos, documents (entries
// without a path left out); empty when that dialog was cancelled or none is installed.
QCoro::Task<QStringList> pickCardFiles(CardFileSource source);
// The picker, then the chosen source's dialog: the files (possibly none), or nothing when the
// picker was dismissed or closed.
QCoro::Task<std::optional<QStringList>> showCardFilePickerDialogActionSheet(QWidget *context);
// The same picker for the comment of a task: the discussion's attach button opens it.
QCoro::Task<std::optional<QStringList>> showFilePickerDialogActionSheet(QWidget *context);

} // namespace vel::card_details
