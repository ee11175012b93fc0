#pragma once

#include "domain/models/overview_data/overview_data.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace vel {

// The kinds of favourites; the third and fourth positions are reserved for tags and markers.
enum class FavoriteType { project, board, tag, marker };

// A favourite project or board as the favourites service builds it.
class FavoriteElement : public OverviewData {
public:
    QString uidValue;
    QString nameValue;
    FavoriteType type = FavoriteType::project;
    double order = 0;
    QString color;
    QList<std::shared_ptr<const FavoriteElement>> children;
    std::optional<QString> coverFile; // boards only
    std::optional<QString> comment;   // boards only
    bool isFavorite = true;
    int unread = 0;           // projects: 1 when one of its tasks is unread
    bool shared = false;      // shared with or by others
    bool coverExists = false; // boards: whether the cover file is on disk

    QString uid() const override { return uidValue; }
    QString name() const override { return nameValue; }
    OverviewContentType contentType() const override {
        switch (type) {
        case FavoriteType::project: return OverviewContentType::project;
        case FavoriteType::board: return OverviewContentType::board;
        case FavoriteType::tag: return OverviewContentType::tag;
        case FavoriteType::marker: return OverviewContentType::marker;
        }
        return OverviewContentType::project;
    }
    // Two favourites are the same entry when their uids match.
    bool operator==(const FavoriteElement &other) const { return uidValue == other.uidValue; }
};

} // namespace vel
