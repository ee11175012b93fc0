/*
 * Turns messages, times and reactions into the texts and kinds the discussion's views show. The
 * functions keep no state between calls; a message's kind is read from its file name, while
 * interface words come from the kit's current language. The extension tests differ between
 * functions on case and on names without a dot, so one can't stand in for another.
 */
#include "screens/discussion/discussion_format.h"

#include "screens/discussion/discussion_preview.h"
#include "screens/widgets/kit/kit_style.h"

#include <QFileInfo>
#include <QHash>

namespace vel::discussion {

namespace {
// Without a dot the whole name counts as the extension, so a file named just "png" is an image to
// messageType, while lowerExtension gives "" for it.
QString rawExtension(const QString &name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.mid(dot + 1);
}
} // namespace

// Only the file name decides; isFile isn't looked at. "a.JPG" is an image, but "a.PNG" and "a.MP4"
// are plain files.
MessageType messageType(const MessageElement &m) {
    if (!m.fileName) return MessageType::text;
    const QString ext = rawExtension(*m.fileName);
    const QString lower = ext.toLower();
    if (ext == QLatin1String("png") || lower == QLatin1String("jpg") || lower == QLatin1String("jpeg"))
        return MessageType::image;
    if (ext == QLatin1String("mp4") || ext == QLatin1String("mov")) return MessageType::video;
    if (ext == QLatin1String("mp3") || ext == QLatin1String("flac") || ext == QLatin1String("ogg"))
        return MessageType::voice;
    return MessageType::file;
}

QString fileSizeText(std::optional<qint64> bytes) {
    // One formatter for every size the discussion shows: the preview's, in the interface language.
    return TaskDiscussionPreview::sizeText(bytes.value_or(0), false, kit::language()).value_or(QString());
}

QString clockText(const QDateTime &t) {
    return QStringLiteral("%1:%2")
            .arg(t.time().hour(), 2, 10, QLatin1Char('0'))
            .arg(t.time().minute(), 2, 10, QLatin1Char('0'));
}

// Cuts to whole seconds and wraps at the hour: 3725000 ms is 3725 s, or 62 minutes and 5 seconds,
// and gives "02:05". A negative length gives "00:00".
QString durationText(qint64 ms) {
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2")
            .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString lowerExtension(const QString &name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

// "mp4" counts here although messageType calls it a video.
bool isThreadAudio(const MessageElement &m) {
    if (!m.isFile || !m.fileName) return false;
    const qsizetype dot = m.fileName->lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return false;
    const QString ext = m.fileName->mid(dot + 1);
    return ext == QLatin1String("mp3") || ext == QLatin1String("flac") || ext == QLatin1String("mp4") ||
            ext == QLatin1String("ogg");
}

bool isGalleryMedia(const MessageElement &m) {
    if (!m.isFile || !m.fileName || m.downloaded != true) return false;
    static const QStringList kinds{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                   QStringLiteral("mp4"), QStringLiteral("mov")};
    return kinds.contains(lowerExtension(*m.fileName));
}

// For X by ann, Y by bob and X by eve, with eve signed in, the result is X with count 2, mine,
// first author ann, then Y with count 1.
QList<ReactionGroup> groupReactions(const EmojiData &data, const QString &login) {
    QList<ReactionGroup> out;
    // The group of each emoji by its place in `out`: one look-up per reaction, however many
    // different emojis a message carries.
    QHash<QString, qsizetype> groupOf;
    groupOf.reserve(qsizetype(data.emoticons.size()));
    for (const EmojiElement &r : data.emoticons) {
        qsizetype at = groupOf.value(r.emo, -1);
        if (at < 0) {
            at = out.size();
            groupOf.insert(r.emo, at);
            // Starts at 0 because the step below counts this reaction too.
            out.push_back({r.emo, 0, false, r.author});
        }
        // Taken after the push_back, which may move the list's elements.
        ReactionGroup &group = out[at];
        group.count += 1;
        // Once true it stays true; an empty login matches no author.
        group.mine = group.mine || (!login.isEmpty() && r.author == login);
    }
    return out;
}

QString messageText(const MessageElement &m) {
    switch (m.textKind()) {
    case MessageElement::TextKind::message: return m.msg.value_or(QString());
    case MessageElement::TextKind::picture: return kit::loc(QStringLiteral("chat_picture"));
    case MessageElement::TextKind::video: return kit::loc(QStringLiteral("chat_video"));
    case MessageElement::TextKind::voice: return kit::loc(QStringLiteral("chat_voice_message"));
    case MessageElement::TextKind::fileName: return m.fileName.value_or(QString());
    }
    return {};
}

// The order matters: a stored name wins even for the user's own message, so "You" appears only
// without one.
QString authorName(const MessageElement &m, const QString &login) {
    if (login.isEmpty()) return {};
    if (!m.creatorName.isEmpty()) return m.creatorName;
    // The user's own message without a stored name reads "You", not the user's own address.
    if (!m.isMyMessage(login)) return m.emailCreator;
    return kit::loc(QStringLiteral("chat_you"));
}

} // namespace vel::discussion
