#pragma once

// The files attached to a new task, under its name and description: a row per document (its
// name and a trash button) and a wrapping row of thumbnails for the pictures, each with its
// small remove button.

#include "domain/models/elements/message_element.h"

#include <QList>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace vel::quick_add {

class QuickAddFiles final : public QWidget {
    Q_OBJECT
public:
    explicit QuickAddFiles(QWidget *parent = nullptr);

    // Told the uid of a file the user took away.
    std::function<void(const QString &uid)> onRemove;
    void setFiles(const QList<MessageElement> &files);
    const QList<MessageElement> &files() const { return _files; }

    // A file is shown as a picture by its name's extension (without a name it is a document).
    static bool isImage(const MessageElement &file);
    // The side of a thumbnail in a sheet of that width: a quarter of what the sheet leaves
    // beside its 96 pixels of margins, never below 24.
    static int thumbnailSide(int sheetWidth);

protected:
    bool event(QEvent *e) override;

private:
    void rebuild();
    int sheetWidth() const;
    QList<MessageElement> _files;
    QVBoxLayout *_column;
    int _builtFor = -1; // the thumbnail side they were made with
};

} // namespace vel::quick_add
