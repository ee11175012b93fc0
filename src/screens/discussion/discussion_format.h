#pragma once

// Texts and kinds shared by the discussion's views: sizes, times, message kinds and the grouped
// reactions of a message.

#include "domain/models/elements/message_element.h"

#include <QList>
#include <QString>

namespace vel::discussion {

// The body a bubble shows. The extension tests follow the stored names' own case: "png" only in
// lower case, "jpg"/"jpeg" in any case, "mp4"/"mov" and the audio kinds in lower case.
enum class MessageType { text, image, video, voice, file };
MessageType messageType(const MessageElement &m);

// "1023 B", "1.0 KB", "5.0 MB" (1024-based).
QString fileSizeText(std::optional<qint64> bytes);
// "09:05": hour and minute of a time.
QString clockText(const QDateTime &t);
// "02:03": the minutes and seconds of a length (the hours are not shown).
QString durationText(qint64 ms);

// The lower-cased part behind the last dot ("" without a dot).
QString lowerExtension(const QString &name);
// A file whose name ends in an audio kind (mp3, flac, mp4, ogg; exact case): the thread's list
// of clips played one after another.
bool isThreadAudio(const MessageElement &m);
// A downloaded picture or video (jpg, jpeg, png, mp4, mov in any case): the gallery's items.
bool isGalleryMedia(const MessageElement &m);

struct ReactionGroup {
    QString emoji;
    int count = 0;
    bool mine = false;
    QString firstAuthor;
};
// One group per emoji, in the order of each emoji's first use.
QList<ReactionGroup> groupReactions(const EmojiData &data, const QString &login);

// A text to show for a message without its own text ("Picture", "Video", "Voice message", or the
// file name), in the interface language.
QString messageText(const MessageElement &m);
// The author as shown: nothing without a signed-in user, else the stored name, else "You" for the
// user's own message and the e-mail for anyone else's.
QString authorName(const MessageElement &m, const QString &login);

} // namespace vel::discussion
