/*
 * Plain value records for the rows of pickers, lists and task drafts, with no logic of their own.
 * Tags and projects nest by value, so a copy carries its whole subtree, while tasks share their
 * children through pointers to const. Optional fields keep an absent value apart from an empty,
 * zero or false one.
 */
#pragma once

// The view models that pickers, lists and the add-task draft pass around. Only the fields that
// the areas built so far read are here; the areas that own them extend them.

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace vel {

enum class BoardRole { owner, admin, writer, reader };

// A person offered by pickers.
struct Persons {
    QString uid;
    QString name;
    QString email;
    std::optional<int> owner;
    std::optional<QString> phone;
    // Absent is not the same as owner, the enumerator with value 0, so test the optional before
    // reading it.
    std::optional<BoardRole> role;
    // Takes part in ==, so the same person picked and not picked compares unequal.
    bool selected = false;
    int taskCount = 0;
    bool operator==(const Persons &) const = default;
};

struct TagElement {
    QString uid;
    QString name;
    bool favorite = false;
    int order = 0;
    QString color;
    int countElement = 0;
    QString parentUid;
    bool collapsed = false;
    bool selected = false;
    // Compared level by level: two tags that differ only in a nested tag are unequal.
    QList<TagElement> subElements;
    bool operator==(const TagElement &) const = default;
};

struct ProjectElement {
    QString uid;
    QString name;
    QString emailCreator;
    std::optional<QString> parentUid;
    std::optional<QString> emails;
    int countElement = 0;
    int order = 0;
    bool favorite = false;
    bool sharedProject = false;
    QString color;
    double favoriteOrder = 0;
    bool collapsed = false;
    bool isQuiet = false;
    bool selected = false;
    QList<Persons> users;
    QList<ProjectElement> children;
    bool operator==(const ProjectElement &) const = default;
};

struct MarkerElement {
    QString uid;
    QString name;
    bool favorite = false;
    int order = 0;
    QString foregroundColor;
    QString backgroundColor;
    bool isUppercased = false;
    int countElement = 0;
    bool operator==(const MarkerElement &) const = default;
};

struct Reaction {
    QString emo;
    QString author;
    bool operator==(const Reaction &) const = default;
};

// A discussion message or file of a task.
struct MessageElement {
    bool isFile = true;
    QString uid;
    QString parentUid;
    QString emailCreator;
    QDateTime createTime;
    QString creatorName;
    int type = 0;
    std::optional<QString> fileUid;
    std::optional<QString> fileName;
    std::optional<qint64> fileSize;
    // Three states: absent, false and true. Under == an absent value does not equal false.
    std::optional<bool> downloaded;
    std::optional<QString> path;
    std::optional<QString> quoteUid;
    std::optional<QString> msg;
    std::optional<QDateTime> dateModify;
    std::optional<bool> deleted;
    std::optional<bool> isLoaded;
    QList<Reaction> reactions;
    QString transcription;
    bool transcriptionShownInFull = true;
    bool operator==(const MessageElement &) const = default;
};

struct NotifyElement {
    QDateTime date;
    bool urgently = false;
    bool operator==(const NotifyElement &) const = default;
};
using NotifyDetails = QList<NotifyElement>;

enum class TaskAssignmentType { toMe, my };

// The view model of a task in a list (the fields the areas built so far use).
struct TaskElement {
    QString uid;
    QString name;
    QString projectUid;
    QString parentUid;
    int status = 0;
    QString description;
    QString performerEmail;
    QString color;
    // A default QDateTime is invalid, so a term that was not set shows through isValid() and not
    // through an optional.
    QDateTime termBegin;
    QDateTime termEnd;
    QDateTime dateCreate;
    QDateTime dateModify;
    std::optional<QDateTime> termBeginRepeat;
    // Copies of a task point to the same children, which cannot be changed through these pointers;
    // to alter one, build a new child and replace its pointer. A memberwise == would compare the
    // addresses here, not the content.
    QList<std::shared_ptr<const TaskElement>> children;
    QList<TagElement> tags;
    NotifyDetails notifyDetails;
    int countChildren = 0;
    int countMessages = 0;
    bool isRepeated = false;
    bool isFocused = false;
    bool isRead = false;
    bool isVisible = true;
    TaskAssignmentType assignmentType = TaskAssignmentType::toMe;
};

} // namespace vel
