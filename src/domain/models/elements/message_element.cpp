/*
 * Builds a discussion message or file from a database row and answers questions about it. The
 * helpers treat a missing column and a NULL alike; required columns then throw FormatError,
 * optional ones stay absent. Dates are read strictly as UTC text and turned into local time before
 * they are stored in the message.
 */
#include "domain/models/elements/message_element.h"

#include "core/errors/errors.h"

namespace vel {

namespace {

// Reads exactly n ASCII digits, or gives -1 on any other character; -1 cannot be a real result
// because signs are not accepted.
int digits(const QChar *p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c < u'0' || c > u'9') return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

const DbValue *present(const DbRow &row, const char *name) {
    const DbValue *v = row.find(QLatin1String(name));
    return v && !v->isNull() ? v : nullptr;
}

// An empty text passes: only a missing or NULL column throws.
QString requiredText(const DbRow &row, const char *name) {
    const DbValue *v = present(row, name);
    if (!v) throw FormatError(QStringLiteral("column %1 is missing").arg(QLatin1String(name)));
    return v->textOr();
}

std::optional<QString> optionalText(const DbRow &row, const char *name) {
    const DbValue *v = present(row, name);
    return v ? v->toText() : std::nullopt;
}

// Unlike parseRowDate(), which reports bad text by an absent result, this throws and names the
// column in the message.
QDateTime utcTextToLocal(const QString &text, const char *what) {
    const auto fields = parseRowDate(text);
    if (!fields) throw FormatError(QStringLiteral("%1: not a date \"%2\"").arg(QLatin1String(what), text));
    return fields->toLocalTime();
}

} // namespace

std::optional<QDateTime> parseRowDate(const QString &text) {
    // 0123456789012345678
    // dd.MM.yyyy HH:mm:ss
    if (text.size() != 19) return std::nullopt;
    // The length check above makes every fixed offset below valid.
    const QChar *p = text.constData();
    if (p[2] != u'.' || p[5] != u'.' || p[10] != u' ' || p[13] != u':' || p[16] != u':') return std::nullopt;
    const int d = digits(p, 2), mo = digits(p + 3, 2), y = digits(p + 6, 4);
    const int h = digits(p + 11, 2), mi = digits(p + 14, 2), s = digits(p + 17, 2);
    if (d < 0 || mo < 0 || y < 0 || h < 0 || mi < 0 || s < 0) return std::nullopt;
    const QDate date(y, mo, d);
    const QTime time(h, mi, s);
    // The digits may fit the pattern and still name no real moment: 31.02.2024 fails as a date and
    // 24:00:00 as a time.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

MessageElement MessageElement::fromMap(bool isFile, const DbRow &row, std::optional<bool> downloaded,
                                       std::optional<QString> path) {
    MessageElement m;
    m.isFile = isFile;
    m.emojiData = EmojiData::fromDb(row.value(QStringLiteral("emotions")));
    m.uid = requiredText(row, "uid");
    // A row belongs to a task or to a card. The task wins when both are set, and the row is
    // refused when neither is.
    if (const auto task = optionalText(row, "taskUid")) m.parentUid = *task;
    else m.parentUid = requiredText(row, "cardUid");
    m.emailCreator = requiredText(row, "creatorEmail");
    const auto created = optionalText(row, "createdDate");
    // createdDate is preferred and createdTime is the fallback. An error in the date text is
    // reported as createdDate in both cases.
    m.createTime = utcTextToLocal(created ? *created : requiredText(row, "createdTime"), "createdDate");
    m.creatorName = optionalText(row, "authorName").value_or(QString());
    if (const DbValue *t = present(row, "type")) m.type = int(t->intOr(0));
    m.fileUid = optionalText(row, "fileUid");
    m.fileName = optionalText(row, "fileName");
    if (const DbValue *size = present(row, "fileSize")) m.fileSize = size->toInt();
    m.downloaded = downloaded;
    m.path = std::move(path);
    m.quoteUid = optionalText(row, "quoteUid");
    m.msg = optionalText(row, "message");
    if (const auto modified = optionalText(row, "modifyDate")) m.dateModify = utcTextToLocal(*modified, "modifyDate");
    const DbValue *del = present(row, "isDeleted");
    // Only the integer 1 counts as true; a missing column, NULL, another number or a value of
    // another type gives false.
    m.deleted = del && del->isInt() && del->intOr() == 1;
    const DbValue *loaded = present(row, "isLoaded");
    m.isLoaded = loaded && loaded->isInt() && loaded->intOr() == 1;
    m.audioText = optionalText(row, "audioText");
    const DbValue *unwrapped = present(row, "audioTextUnwrapped");
    m.audioTextUnwrapped = unwrapped && unwrapped->isInt() && unwrapped->intOr() == 1;
    return m;
}

// An absent change keeps the current value, so an optional field can be replaced here but not
// cleared.
MessageElement MessageElement::copyWith(const Changes &c) const {
    MessageElement m = *this;
    if (c.audioText) m.audioText = c.audioText;
    if (c.audioTextUnwrapped) m.audioTextUnwrapped = *c.audioTextUnwrapped;
    if (c.createTime) m.createTime = *c.createTime;
    if (c.dateModify) m.dateModify = c.dateModify;
    if (c.deleted) m.deleted = c.deleted;
    if (c.downloaded) m.downloaded = c.downloaded;
    if (c.emojiData) m.emojiData = *c.emojiData;
    if (c.isLoaded) m.isLoaded = c.isLoaded;
    if (c.msg) m.msg = c.msg;
    if (c.parentUid) m.parentUid = *c.parentUid;
    return m;
}

// A message text, even an empty one, decides before the file name is looked at.
MessageElement::TextKind MessageElement::textKind() const {
    if (msg) return TextKind::message;
    const QString name = fileName.value_or(QString());
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The part after the last dot counts, so "a.tar.png" is a picture. A name without a dot is
    // compared whole, and case matters: "PNG" falls through to fileName.
    const QString ext = dot < 0 ? name : name.mid(dot + 1);
    if (ext == QLatin1String("png") || ext == QLatin1String("jpg")) return TextKind::picture;
    if (ext == QLatin1String("mp4") || ext == QLatin1String("mov")) return TextKind::video;
    if (ext == QLatin1String("mp3") || ext == QLatin1String("flac") || ext == QLatin1String("ogg"))
        return TextKind::voice;
    return TextKind::fileName;
}

// With nobody signed in no message is one's own; otherwise the comparison is exact, including
// case.
bool MessageElement::isMyMessage(const std::optional<QString> &login) const { return login && emailCreator == *login; }

} // namespace vel
