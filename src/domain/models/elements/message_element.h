#pragma once

#include "core/db/db_row.h"
#include "domain/models/elements/emoji_data.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace vel {

// One entry of a task's or card's discussion: a chat message or an attached file. Message rows
// keep their dates in UTC; createTime and dateModify are local date-times.
struct MessageElement {
    bool isFile = true;
    QString uid;
    QString parentUid; // the task's uid, else the card's
    QString emailCreator;
    QDateTime createTime;
    QString creatorName;
    int type = 0;
    std::optional<QString> fileUid;
    std::optional<QString> fileName;
    std::optional<qint64> fileSize;
    std::optional<bool> downloaded;
    std::optional<QString> path;
    std::optional<QString> quoteUid;
    std::optional<QString> msg;
    std::optional<QDateTime> dateModify;
    std::optional<bool> deleted;
    std::optional<bool> isLoaded;
    std::optional<QString> audioText;
    bool audioTextUnwrapped = false;
    EmojiData emojiData;

    // A row of Task_messages / Task_files / Card_messages / Card_files joined with "authorName".
    // Throws FormatError when "uid", both of "taskUid" and "cardUid", "creatorEmail", or both of
    // "createdDate" and "createdTime" are NULL, or a date does not match "dd.MM.yyyy HH:mm:ss".
    // Bad reactions read as no reactions.
    static MessageElement fromMap(bool isFile, const DbRow &row, std::optional<bool> downloaded = std::nullopt,
                                  std::optional<QString> path = std::nullopt);

    // The replaceable fields of a copy; an absent value keeps the old one.
    struct Changes {
        std::optional<QString> audioText;
        std::optional<bool> audioTextUnwrapped;
        std::optional<QDateTime> createTime;
        std::optional<QDateTime> dateModify;
        std::optional<bool> deleted;
        std::optional<bool> downloaded;
        std::optional<EmojiData> emojiData;
        std::optional<bool> isLoaded;
        std::optional<QString> msg;
        std::optional<QString> parentUid;
    };
    MessageElement copyWith(const Changes &changes) const;

    // What a message without text shows, by the file name's part after the last "." (case
    // sensitive): a picture for "png"/"jpg", a video for "mp4"/"mov", a voice message for
    // "mp3"/"flac"/"ogg", otherwise the file name itself. The views turn the kind into text.
    enum class TextKind { message, picture, video, voice, fileName };
    TextKind textKind() const;
    // True when somebody is signed in and wrote this entry (case-sensitive comparison).
    bool isMyMessage(const std::optional<QString> &login) const;

    friend bool operator==(const MessageElement &, const MessageElement &) = default;
};

// The "dd.MM.yyyy HH:mm:ss" texts of the database read at fixed positions (fast, strict):
// the fields as a zone-free value (a UTC QDateTime carrying them); none when the text does not
// match or names no real date or time.
std::optional<QDateTime> parseRowDate(const QString &text);

} // namespace vel
