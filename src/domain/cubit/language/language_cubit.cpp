/*
 * Keeps the interface language as state, in step with the stored setting. Construction publishes
 * the stored code, fills in the offered languages from the asset and detaches initialize(), which
 * does nothing without a session. With one, it either trims the stored code to its language part
 * or, when none is stored, sends the platform's code through changeLanguage(). A change is stored
 * first, then the views are rebuilt, then the state is emitted and the event fired, so whoever
 * receives the event finds the new code in the state. Standard exceptions while loading, switching
 * or opening the picker end in the log and do not reach the caller.
 */
#include "domain/cubit/language/language_cubit.h"

#include "core/async/async.h"
#include "core/errors/errors.h"
#include "core/utils/logger/logger.h"
#include "data/services/settings_service/settings_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/stream/event_buses.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace vel {

QString LanguageState::toString() const {
    QStringList codes;
    for (const auto &l : availableLanguages) codes << l.code;
    return QStringLiteral("LanguageState(selectedLanguage: %1, availableLanguages: [%2])")
            .arg(selectedLanguage, codes.join(QStringLiteral(", ")));
}

// One bad entry rejects the whole list, because the throw discards the items gathered so far. An
// empty array gives an empty list.
QList<LanguageItem> parseLanguageItems(const QByteArray &json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Malformed JSON leaves a null document, which is no array either, so this one test covers
    // parse errors too.
    if (!doc.isArray()) throw FormatError(QStringLiteral("The languages list is not a JSON array"));
    QList<LanguageItem> items;
    for (const QJsonValue &v : doc.array()) {
        // An entry that is no object, such as a bare number, becomes an empty object here and
        // fails the check on "code".
        const QJsonObject o = v.toObject();
        for (const char *key : {"code", "nativeName", "englishName"})
            if (!o.value(QLatin1String(key)).isString())
                throw FormatError(QStringLiteral("A language lacks the key ") + QLatin1String(key));
        items.push_back({o.value(QLatin1String("code")).toString(), o.value(QLatin1String("nativeName")).toString(),
                         o.value(QLatin1String("englishName")).toString()});
    }
    return items;
}

const QStringList &LanguageCubit::supportedLocales() {
    static const QStringList codes = {QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("pt"),
                                      QStringLiteral("ru")};
    return codes;
}

LanguageCubit::LanguageCubit(SettingsService &settings, const UserStorage *user, Hooks hooks)
    : state::Cubit<LanguageState>(LanguageState{}), _settings(settings), _user(user), _hooks(std::move(hooks)) {
    LanguageState first;
    first.selectedLanguage = storedLanguage();
    // Has to precede loadLanguages(), which copies the current state and adds the list to it.
    emit(first);
    loadLanguages();
    // A signed-in start lines the stored language up with the supported ones at once.
    async::detach(initialize(), QStringLiteral("Language"));
}

QString LanguageCubit::storedLanguage() const {
    const SettingValue v = _settings.getParameter(SettingsArgument::language);
    // A setting that holds something other than a string reads as empty, which initialize() treats
    // as no language stored.
    if (const auto *t = std::get_if<QString>(&v)) return *t;
    return {};
}

void LanguageCubit::loadLanguages() {
    try {
        QFile file(_hooks.languagesAsset);
        if (!file.open(QIODevice::ReadOnly))
            throw NotFoundError(QStringLiteral("Missing asset ") + _hooks.languagesAsset);
        const QList<LanguageItem> items = parseLanguageItems(file.readAll());
        // Starting from the current state keeps the selected language when the list is filled in.
        LanguageState next = state();
        next.availableLanguages = items;
        emit(next);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method _loadLanguages() [LanguageCubit]"),
                       QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> LanguageCubit::initialize() {
    if (!_user) co_return;
    const auto session = _user->readSessionId();
    if (!session || session->isEmpty()) co_return;
    const QString stored = storedLanguage();
    if (stored.isEmpty()) {
        QString platform = _hooks.platformLanguage ? _hooks.platformLanguage()
                                                   : QLocale::languageToCode(QLocale::system().language());
        auto change = changeLanguage(platform);
        co_await std::move(change);
        co_return;
    }
    // Cuts a region off at either separator and lowers the case: "pt_BR" becomes "pt", and "EN-us"
    // becomes "en".
    const QString code = stored.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
    if (!supportedLocales().contains(code)) {
        logger().error(QStringLiteral("Error with method loadLanguage() [LanguageCubit]"),
                       QStringLiteral("Unsupported language: ") + stored);
        co_return;
    }
    // Changes the shown code alone: the stored setting keeps its longer form, nothing is rebuilt
    // and no event is fired.
    LanguageState next = state();
    next.selectedLanguage = code;
    emit(next);
}

QCoro::Task<> LanguageCubit::changeLanguage(QString code) {
    // Taken before the first suspension, because the cubit can go away during an await; its
    // members may be touched again only after this has been checked.
    const auto alive = lifetime();
    try {
        auto store = _settings.updateParameter(SettingsArgument::language, code);
        co_await std::move(store);
        if (!*alive) co_return;
        if (_hooks.reassemble) {
            auto rebuild = _hooks.reassemble(code);
            co_await std::move(rebuild);
            if (!*alive) co_return;
        }
        LanguageState next = state();
        next.selectedLanguage = code;
        emit(next);
        TasksEventBus::instance().fire<AppLanguageUpdatedEvent>();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method changeLanguage() [LanguageCubit]"),
                       QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> LanguageCubit::showPickerDialog() {
    try {
        // Thrown inside the try so that an absent hook takes the same logged path as a picker that
        // fails to open.
        if (!_hooks.showPicker) throw StateError(QStringLiteral("No navigator to open the picker on"));
        auto open = _hooks.showPicker();
        co_await std::move(open);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method showLanguagePickerDialog() [LanguageCubit]"),
                       QString::fromUtf8(e.what()));
    }
}

} // namespace vel
