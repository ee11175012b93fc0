/*
 * Answers localised texts from JSON catalogues in the application's resources, one per language. A
 * catalogue is loaded on first use, cached for the life of the process and shared read-only by the
 * AppLocalizations objects made from it. The current language is one process-wide value behind a
 * read-write lock: it has to be set before localization() is called, which otherwise throws.
 * Lookups do not throw for an unknown key; they log a warning and answer the key itself.
 */
#include "core/l10n/app_localizations.h"

#include "core/errors/errors.h"
#include "core/l10n/plural_rules.h"
#include "core/utils/logger/logger.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QReadWriteLock>

namespace vel {
namespace l10n_detail {

// Either text or forms is filled, as isPlural says.
struct Message {
    QString text;                  // plain text
    QHash<QString, QString> forms; // plural texts by category name
    bool isPlural = false;
};

struct Catalogue {
    QHash<QString, Message> messages;
    // Kept beside the hash because a QHash has no stable order; the list follows the order of the
    // JSON object.
    QStringList keys;
};

} // namespace l10n_detail

namespace {

using l10n_detail::Catalogue;

// Never answers null: on a missing or unreadable catalogue the result is empty, so lookups can use
// the pointer unchecked and answer their keys.
std::shared_ptr<const Catalogue> loadCatalogue(const QString &language) {
    auto catalogue = std::make_shared<Catalogue>();
    QFile file(QStringLiteral(":/l10n/%1.json").arg(language));
    if (!file.open(QIODevice::ReadOnly)) {
        logger().error(QStringLiteral("Localisation catalogue is missing: ") + language);
        return catalogue;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (!doc.isObject()) {
        logger().error(QStringLiteral("Localisation catalogue is not valid JSON: ") + language, error.errorString());
        return catalogue;
    }
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        l10n_detail::Message m;
        // An object value makes a plural message, such as {"one": "{count} file", "other":
        // "{count} files"}, with names starting with "@" left out. A value that is neither object
        // nor string becomes an empty text.
        if (it.value().isObject()) {
            m.isPlural = true;
            const QJsonObject forms = it.value().toObject();
            for (auto f = forms.begin(); f != forms.end(); ++f)
                if (!f.key().startsWith(u'@')) m.forms.insert(f.key(), f.value().toString());
        } else {
            m.text = it.value().toString();
        }
        catalogue->messages.insert(it.key(), m);
        catalogue->keys.append(it.key());
    }
    return catalogue;
}

std::shared_ptr<const Catalogue> catalogueFor(const QString &language) {
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<const Catalogue>> cache;
    // Held during the load as well, so two threads asking for the same language read the file
    // once. An empty catalogue from a failed load is cached too and is not tried again.
    QMutexLocker lock(&mutex);
    auto it = cache.constFind(language);
    if (it != cache.constEnd()) return *it;
    auto catalogue = loadCatalogue(language);
    cache.insert(language, catalogue);
    return catalogue;
}

// Guards currentCode(), and must be held for reading or writing whenever that reference is used.
QReadWriteLock &currentLock() {
    static QReadWriteLock lock;
    return lock;
}
QString &currentCode() {
    static QString code;
    return code;
}

} // namespace

const QStringList &AppLocalizations::supportedLanguages() {
    static const QStringList languages = {QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("pt"),
                                          QStringLiteral("ru")};
    return languages;
}

QString AppLocalizations::text(const QString &key) const {
    auto it = _catalogue->messages.constFind(key);
    // A plural key counts as missing here, just as a plain key does in plural().
    if (it == _catalogue->messages.constEnd() || it->isPlural) {
        logger().warning(QStringLiteral("Localisation key is missing: ") + key + QStringLiteral(" (") + _localeName +
                         u')');
        return key;
    }
    return it->text;
}

QString AppLocalizations::plural(const QString &key, qint64 count, const QList<QPair<QString, QString>> &args) const {
    auto it = _catalogue->messages.constFind(key);
    if (it == _catalogue->messages.constEnd() || !it->isPlural) {
        logger().warning(QStringLiteral("Localisation key is missing: ") + key + QStringLiteral(" (") + _localeName +
                         u')');
        return key;
    }
    // When the language rule names a category without a form, "other" is used; without that form
    // either, the result is empty.
    QString chosen;
    // A count of exactly 1 takes the one text whenever there is one, before the language rule.
    if (count == 1 && it->forms.contains(QStringLiteral("one"))) chosen = it->forms.value(QStringLiteral("one"));
    else
        chosen = it->forms.value(pluralCategoryName(pluralCategory(_localeName, count)),
                                 it->forms.value(QStringLiteral("other")));
    QList<QPair<QString, QString>> all = args;
    // Added last, so a "count" pair given by the caller is applied first and wins. Otherwise count
    // 3 turns "{count} files" into "3 files".
    all.append({QStringLiteral("count"), QString::number(count)});
    return format(chosen, all);
}

// Works on its own copy of the text and replaces each occurrence of a name in braces: "{a} of {b}"
// with a = 2 and b = 5 gives "2 of 5". Placeholders without a pair stay as they are.
QString AppLocalizations::format(QString text, const QList<QPair<QString, QString>> &args) {
    for (const auto &[name, value] : args) text.replace(u'{' + name + u'}', value);
    return text;
}

bool AppLocalizations::contains(const QString &key) const { return _catalogue->messages.contains(key); }

// False for an unknown key as well, so it does not show that a plain text exists.
bool AppLocalizations::isPlural(const QString &key) const {
    auto it = _catalogue->messages.constFind(key);
    return it != _catalogue->messages.constEnd() && it->isPlural;
}

QStringList AppLocalizations::keys() const { return _catalogue->keys; }

AppLocalizations lookupAppLocalizations(const QString &languageCode) {
    // The match is exact, so "EN" or "pt_BR" is refused. Unlike setCurrentLanguage, this does not
    // fall back to English.
    if (!AppLocalizations::supportedLanguages().contains(languageCode))
        throw ArgumentError(QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                                           "This is likely an issue with the localizations generation tool.")
                                    .arg(languageCode));
    return AppLocalizations(languageCode, catalogueFor(languageCode));
}

namespace AppLocalizationsDelegate {
bool isSupported(const QString &languageCode) { return AppLocalizations::supportedLanguages().contains(languageCode); }
// Only the language of the locale counts: Brazilian Portuguese is supported through "pt".
bool isSupported(const QLocale &locale) { return isSupported(QLocale::languageToCode(locale.language())); }
AppLocalizations load(const QLocale &locale) { return lookupAppLocalizations(locale); }
} // namespace AppLocalizationsDelegate

AppLocalizations localization() {
    QString code;
    {
        // The code is copied in a block of its own, so the lock is free again before a catalogue
        // may have to be read from its file.
        QReadLocker lock(&currentLock());
        code = currentCode();
    }
    if (code.isEmpty())
        throw StateError(QStringLiteral("No AppLocalizations found: the application's localization delegates "
                                        "must be configured before texts are read"));
    return lookupAppLocalizations(code);
}

// An unsupported code selects "en", so a later localization() call finds a language it can load.
void setCurrentLanguage(const QString &languageCode) {
    const QString code =
            AppLocalizations::supportedLanguages().contains(languageCode) ? languageCode : QStringLiteral("en");
    QWriteLocker lock(&currentLock());
    currentCode() = code;
}

// Answers a copy, which stays valid after the lock is released; it is empty while no language is
// set.
QString currentLanguage() {
    QReadLocker lock(&currentLock());
    return currentCode();
}

void clearCurrentLanguage() {
    QWriteLocker lock(&currentLock());
    currentCode().clear();
}

// The old language is read before the new one is set. The change is seen by all threads, and
// nested scopes must end in reverse order to restore the right language.
ScopedLanguage::ScopedLanguage(const QString &languageCode) : _previous(currentLanguage()) {
    setCurrentLanguage(languageCode);
}

ScopedLanguage::~ScopedLanguage() {
    // An unset language has to be cleared explicitly, because setCurrentLanguage would turn the
    // empty code into "en".
    if (_previous.isEmpty()) clearCurrentLanguage();
    else setCurrentLanguage(_previous);
}

} // namespace vel
