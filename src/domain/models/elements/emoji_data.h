#pragma once

#include "core/db/db_row.h"

#include <QList>
#include <QString>
#include <vector>

namespace vel {

// One reaction: the emoji and the login of the user who reacted.
struct EmojiElement {
    QString emo;
    QString author;
    friend bool operator==(const EmojiElement &, const EmojiElement &) = default;
};

// The reactions to one discussion message or attached file, in stored order.
struct EmojiData {
    std::vector<EmojiElement> emoticons;

    // NULL, empty text, text that is not JSON, JSON that is not an object, an object without
    // "emoticons" and elements that are not {"emo": text, "author": text} all give no reactions
    // (never a partial list).
    static EmojiData fromDb(const DbValue &value);
    static EmojiData fromJsonText(const QString &text);
    // Compact {"emoticons":[{"emo":...,"author":...}]}, an empty list when there are none.
    QString toJsonText() const;
    EmojiData copyWith(std::vector<EmojiElement> list) const { return EmojiData{std::move(list)}; }
    friend bool operator==(const EmojiData &, const EmojiData &) = default;
};

} // namespace vel
