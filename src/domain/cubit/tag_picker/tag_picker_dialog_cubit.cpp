/*
 * Keeps the full tag tree, the normalized query and the ticked uids apart and rebuilds the visible
 * tree from them in emitLoaded, so a filter never loses tags or ticks.
 */
#include "domain/cubit/tag_picker/tag_picker_dialog_cubit.h"

namespace vel {

namespace {
// Keeps a tag that matches itself or has a kept descendant. The text must already be lower case. A
// matching parent keeps only its matching children: "ho" turns Home > Garden into Home alone.
QList<TagElement> filterByName(const QList<TagElement> &tags, const QString &text) {
    QList<TagElement> out;
    for (const TagElement &t : tags) {
        QList<TagElement> kids = filterByName(t.subElements, text);
        if (t.name.toLower().contains(text) || !kids.isEmpty()) {
            TagElement copy = t;
            copy.subElements = kids;
            out.push_back(copy);
        }
    }
    return out;
}
QList<TagElement> applySelection(QList<TagElement> tags, const QStringList &selected) {
    for (TagElement &t : tags) {
        t.selected = selected.contains(t.uid);
        t.subElements = applySelection(t.subElements, selected);
    }
    return tags;
}
void flatten(const QList<TagElement> &tags, QList<TagElement> &out) {
    for (const TagElement &t : tags) {
        out.push_back(t);
        flatten(t.subElements, out);
    }
}
} // namespace

TagPickerDialogCubit::TagPickerDialogCubit(QStringList selectedUids) : Cubit(TagPickerInitial{}) {
    // Duplicates are dropped because toggling removes one entry; a second copy would leave the tag
    // ticked.
    for (const QString &uid : selectedUids)
        if (!_selected.contains(uid)) _selected << uid;
}

void TagPickerDialogCubit::syncTags(QList<TagElement> tags) {
    _all = std::move(tags);
    emitLoaded();
}

void TagPickerDialogCubit::search(const QString &text) {
    const QString q = text.trimmed().toLower();
    if (q == _query) return;
    _query = q;
    emitLoaded();
}

void TagPickerDialogCubit::toggleTagSelection(const QString &uid) {
    if (!_selected.removeOne(uid)) _selected << uid;
    emitLoaded();
}

void TagPickerDialogCubit::resetSelection() {
    if (_selected.isEmpty()) return;
    _selected.clear();
    emitLoaded();
}

// Walks the full tree, so ticked tags hidden by the search count too. The order is the tree's,
// parents first, and uids not in the tree are left out.
QList<TagElement> TagPickerDialogCubit::getSelectedTagsResult() const {
    QList<TagElement> flat, out;
    flatten(_all, flat);
    for (TagElement t : flat)
        if (_selected.contains(t.uid)) {
            t.selected = true;
            out.push_back(t);
        }
    return out;
}

void TagPickerDialogCubit::emitLoaded() {
    const QList<TagElement> visible = applySelection(_query.isEmpty() ? _all : filterByName(_all, _query), _selected);
    emit(TagPickerLoaded{visible, _selected, _query});
}

} // namespace vel
