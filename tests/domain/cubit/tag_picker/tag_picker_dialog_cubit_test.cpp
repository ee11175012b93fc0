// The tag picker's state: search, ticks and the answer.
#include "domain/cubit/tag_picker/tag_picker_dialog_cubit.h"

#include <gtest/gtest.h>

using namespace vel;

namespace {
// Children are given by value, so a whole branch can be written as one nested expression.
TagElement pickerTag(const char *uid, const char *name, QList<TagElement> kids = {}) {
    TagElement t;
    t.uid = QString::fromLatin1(uid);
    t.name = QString::fromLatin1(name);
    t.subElements = kids;
    return t;
}
// std::get throws when the state is another alternative, so the tags must have been synced before
// this is called.
const TagPickerLoaded &loaded(const TagPickerDialogCubit &c) { return std::get<TagPickerLoaded>(c.state()); }
} // namespace

TEST(TagPickerState, SearchKeepsMatchingBranchesAndTheAnswerTheWholeTree) {
    TagPickerDialogCubit c({"B", "gone"});
    c.initialize();
    c.syncTags({pickerTag("A", "Alpha", {pickerTag("B", "Beta"), pickerTag("C", "Gamma")}), pickerTag("D", "Delta")});
    // Blanks around the query and its case are ignored, so this finds Beta. Alpha stays only as
    // the parent of a match, and Gamma is dropped.
    c.search(QStringLiteral("  BET "));
    ASSERT_EQ(loaded(c).tags.size(), 1);
    EXPECT_EQ(loaded(c).tags[0].subElements.size(), 1);
    EXPECT_TRUE(loaded(c).tags[0].subElements[0].selected);
    // A matching parent does not bring its children along: neither Beta nor Gamma contains
    // "alpha".
    c.search(QStringLiteral("alpha"));
    EXPECT_TRUE(loaded(c).tags[0].subElements.isEmpty());
    c.search(QStringLiteral("   "));
    EXPECT_EQ(loaded(c).tags.size(), 2);
    // B was ticked through the constructor; this adds D before the next search hides both.
    c.toggleTagSelection("D");
    c.search(QStringLiteral("gamma"));
    const auto answer = c.getSelectedTagsResult();
    ASSERT_EQ(answer.size(), 2); // B and D, hidden by the search, in tree order; "gone" never
    EXPECT_EQ(answer[0].uid, QStringLiteral("B"));
    EXPECT_EQ(answer[1].uid, QStringLiteral("D"));
    EXPECT_TRUE(answer[1].selected);
    EXPECT_TRUE(loaded(c).selectedUids.contains(QStringLiteral("gone")));
    c.resetSelection();
    EXPECT_TRUE(c.getSelectedTagsResult().isEmpty());
}
