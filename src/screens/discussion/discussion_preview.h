#pragma once

// The discussion's preview in a task's (or a card's) window: the title with the count and the
// newest message (its author, time of day and text, picture, video or voice tile). A click opens
// the discussion.

#include "domain/models/elements/message_element.h"

#include <QCoroTask>
#include <QHash>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QVBoxLayout;

namespace vel::discussion {

class TaskDiscussionPreview : public QWidget {
    Q_OBJECT
public:
    using LatestLoader = std::function<QCoro::Task<std::optional<MessageElement>>(QString uid)>;
    using CountLoader = std::function<QCoro::Task<qint64>(QString uid)>;
    TaskDiscussionPreview(QString uid, bool taskStyle, std::function<void()> onTap, LatestLoader latest = {},
                          CountLoader count = {}, QWidget *parent = nullptr);
    ~TaskDiscussionPreview() override;
    // The messages held in memory, and the revision that reloads the stored facts.
    void setMessages(QList<MessageElement> messages);
    void reload();
    // The message shown (none: the preview is empty).
    std::optional<MessageElement> shown() const { return _shown; }
    std::optional<qint64> count() const { return _count; }
    QString previewText() const;

    // "1.5 KB" in the locale's number format with at most one decimal (task), or "1.5 KB" always
    // with one decimal point (card); Russian units Б, КБ, МБ.
    static std::optional<QString> sizeText(std::optional<qint64> bytes, bool taskStyle, const QString &language);

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    QCoro::Task<> load();
    void rebuild();

    QString _uid;
    bool _taskStyle;
    std::function<void()> _onTap;
    LatestLoader _latestLoader;
    CountLoader _countLoader;
    QList<MessageElement> _messages;
    std::optional<MessageElement> _latest;
    std::optional<qint64> _count;
    std::optional<MessageElement> _shown;
    QHash<QString, QString> _names; // author e-mail (lower case) -> the name last shown for them
    quint64 _generation = 0;
    QWidget *_content = nullptr;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel::discussion
