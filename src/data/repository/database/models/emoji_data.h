#pragma once

#include "core/db/db_row.h"

#include <QString>
#include <vector>

namespace vel {

struct EmojiElement {
    QString emo;     // the reaction
    QString author;  // login of the user who reacted
    friend bool operator==(const EmojiElement &, const EmojiElement &) = default;
};

// The reactions to one discussion message or attached file.
struct EmojiData {
    std::vector<EmojiElement> emoticons;

    // NULL, empty text, text that is not JSON, JSON that is not an object, an object without
    // "emoticons" and elements that are not {"emo": text, "author": text} all give no reactions.
    static EmojiData fromDb(const DbValue &value);
    static EmojiData fromJsonText(const QString &text);
    // Compact {"emoticons":[{"emo":...,"author":...}]}, an empty list when there are none.
    QString toJsonText() const;
    friend bool operator==(const EmojiData &, const EmojiData &) = default;
};

} // namespace vel
