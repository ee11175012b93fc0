#pragma once

#include "platform/preferences/atomic_file_writer.h"
#include "platform/preferences/preferences_store.h"

#include <QFile>
#include <QMap>
#include <memory>

namespace vel {

// The preferences store kept as one JSON object in a file of our own: integers, reals, booleans,
// texts and lists of texts keep their JSON kinds (1, 1.0, true, "1", ["1"]), so a value reads back
// as the kind it was written with. The file is owner-only (0600) and replaced atomically.
class JsonPreferencesStore final : public PreferencesStore {
public:
    // Opens the file (a missing file is an empty store; an unreadable one is kept aside as
    // "<file>.corrupt" and the store starts empty). A file past kMaxFileBytes is kept aside as
    // "<file>.oversize" unread, and the store starts empty; a value past kMaxValueChars is left
    // out, the file as it was kept as "<file>.oversize" and written again without it.
    explicit JsonPreferencesStore(QString filePath = defaultPath());
    ~JsonPreferencesStore() override;
    // The same store, its file read and decoded on a worker (a long session's file holds tens of
    // thousands of expanded tasks): the loop goes on meanwhile.
    static QCoro::Task<std::shared_ptr<JsonPreferencesStore>> open(QString filePath = defaultPath());

    // <config>/velora/preferences.json
    static QString defaultPath();
    QString filePath() const { return _writer->path(); }

    // The largest value taken (characters of a text, or of all texts of a list), and the largest
    // file read at start. A larger value is refused by setValue (false) and left out when read.
    static constexpr qsizetype kMaxValueChars = qsizetype(4) << 20;
    static constexpr qint64 kMaxFileBytes = qint64(32) << 20;

    std::optional<PrefValue> value(const QString &key) const override;
    QStringList keys() const override;
    QCoro::Task<bool> setValue(const QString &key, PrefValue value) override;
    QCoro::Task<bool> remove(const QString &key) override;
    QCoro::Task<> reload() override;

    // Waits until every write started so far has reached the disk (or failed).
    QCoro::Task<> flush() { return _writer->idle(); }
    // Fault injection for tests: the next n writes fail; the in-memory view keeps the values.
    void failNextWrites(int n) { _writer->failNextWrites(n); }

    // The JSON text of a set of values, and back (FormatError on a text that is not an object).
    static QByteArray encode(const QMap<QString, PrefValue> &values);
    // Values past kMaxValueChars are left out and their keys added to `oversized` when given.
    static QMap<QString, PrefValue> decode(const QByteArray &bytes, QStringList *oversized = nullptr);
    static qsizetype sizeOf(const PrefValue &value);

private:
    JsonPreferencesStore(QString filePath, QMap<QString, PrefValue> values);
    QCoro::Task<bool> persist();
    // The values of the file's bytes; an unreadable file is moved aside and reads as empty.
    QMap<QString, PrefValue> decodeOrSetAside(const QByteArray &bytes);
    // Moves the file to "<file><suffix>" (replacing an older one there).
    void setAside(const QString &suffix) const;
    // Reads the file, setting it aside when it is too large or unreadable.
    QMap<QString, PrefValue> readFile(QFile &file);

    QMap<QString, PrefValue> _values;
    // Counts the values set and removed, so that a reload knows whether one came meanwhile.
    quint64 _changes = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::unique_ptr<AtomicFileWriter> _writer;
};

} // namespace vel
