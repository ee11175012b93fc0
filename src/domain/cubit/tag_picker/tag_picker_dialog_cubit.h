#pragma once

// The state behind the tag pickers: the whole tag tree, a search text and the ticked uids; it
// publishes the tree as shown (filtered, every tag marked) and answers with the ticked tags.

#include "domain/models/elements/elements.h"
#include "state/cubit.h"

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <variant>

namespace vel {

struct TagPickerInitial {
    bool operator==(const TagPickerInitial &) const = default;
};
struct TagPickerLoading {
    bool operator==(const TagPickerLoading &) const = default;
};
struct TagPickerLoaded {
    QList<TagElement> tags;   // visible tree, selection applied
    QStringList selectedUids; // insertion order; compared as sets
    QString searchQuery;
    bool operator==(const TagPickerLoaded &o) const {
        return std::equal(tags.begin(), tags.end(), o.tags.begin(), o.tags.end()) && searchQuery == o.searchQuery &&
                QSet<QString>(selectedUids.begin(), selectedUids.end()) ==
                QSet<QString>(o.selectedUids.begin(), o.selectedUids.end());
    }
};
struct TagPickerShowAddTagDialog {
    bool operator==(const TagPickerShowAddTagDialog &) const = default;
};
using TagPickerDialogState =
        std::variant<TagPickerInitial, TagPickerLoading, TagPickerLoaded, TagPickerShowAddTagDialog>;

class TagPickerDialogCubit : public state::Cubit<TagPickerDialogState> {
public:
    explicit TagPickerDialogCubit(QStringList selectedUids);
    void initialize() { emit(TagPickerLoading{}); }
    void syncTags(QList<TagElement> tags);
    void search(const QString &text);
    void toggleTagSelection(const QString &uid);
    void resetSelection();
    QList<TagElement> getSelectedTagsResult() const;
    void showAddTagDialog() { emit(TagPickerShowAddTagDialog{}); }
    void emitLoaded();

private:
    QList<TagElement> _all;
    QStringList _selected;
    QString _query;
};

} // namespace vel
