#pragma once

// The view models that pickers, lists and the add-task draft pass around. Only the fields that
// the areas built so far read are here; the areas that own them extend them. The task and
// message view models have their own headers, included at the end.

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
    std::optional<BoardRole> role;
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

} // namespace vel

#include "domain/models/elements/message_element.h"
#include "domain/models/elements/task_element.h"
