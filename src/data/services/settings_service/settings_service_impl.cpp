/*
 * Reads and writes user settings through a preferences store, with each setting's spec supplying
 * its key, value kind, default and version counter. Reads go through getParameter, which treats
 * special settings one by one and leaves the rest to the spec. Writes go through updateParameter,
 * which checks the kind, stores the value, raises the version where there is one and may request a
 * sync. getSyncSettings gathers values and versions for the server, and setupSettings applies an
 * answer by comparing versions. Many writes are detached and rely on the store showing a new value
 * at once; a few are awaited.
 */
#include "data/services/settings_service/settings_service_impl.h"

#include "core/db/utf8.h"
#include "core/async/async.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUrl>
#include <cmath>

namespace vel {

namespace {

// A store write that nobody waits for: it runs on by itself, and a failure reaches the log.
void letGo(QCoro::Task<bool> write) {
    async::detach(std::move(write), QStringLiteral("[SettingsService] saving a setting"));
}

using A = SettingsArgument;

// These values have no entry in the catalogue, so no spec gives them a default, a version or a
// sync class. Changing a key text strands whatever is already stored under it.
const QString kCanShowKey = QStringLiteral("canShowTask.key");
const QString kRightSwipeKey = QStringLiteral("task_right_swipe_action");
const QString kFirstAssignKey = QStringLiteral("showFirstAssign.key");
const QString kFirstAssignOwnerKey = QStringLiteral("showFirstAssign.owner.key");
// The uid and login keys are only read here, to tell accounts apart in textSizeAccountKey.
const QString kUserUidKey = QStringLiteral("userUid.key");
const QString kUserLoginKey = QStringLiteral("userLogin.key");
const QString kDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Stands for "no date stored". It is a real date, not a null QDateTime, so a caller that looks for
// an unset date has to compare with this value; isNull would not find it.
const QDateTime &emptyDate() {
    static const QDateTime d(QDate(1900, 1, 1), QTime(0, 0), Qt::LocalTime);
    return d;
}

QString keyOf(SettingsArgument a) { return settingSpec(a).keyText(); }

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// AppError is tested after the four narrower names, so an error that is also an AppError is still
// logged under its own type. Only the type name is returned, never the message text.
QString errorTypeName(const std::exception &e) {
    if (dynamic_cast<const StateError *>(&e)) return QStringLiteral("StateError");
    if (dynamic_cast<const PlatformError *>(&e)) return QStringLiteral("PlatformError");
    if (dynamic_cast<const FormatError *>(&e)) return QStringLiteral("FormatError");
    if (dynamic_cast<const ArgumentError *>(&e)) return QStringLiteral("ArgumentError");
    if (dynamic_cast<const AppError *>(&e)) return QStringLiteral("AppError");
    return QStringLiteral("Exception");
}

// Checks the shape, not the clock: "9:00-18:00" passes, "9-18" does not, and hour or minute ranges
// are not looked at. The \z refuses a trailing newline, which $ would let through.
bool isTimeRange(const QString &text) {
    static const QRegularExpression rx(QStringLiteral("^\\d{1,2}:\\d{2}-\\d{1,2}:\\d{2}\\z"));
    return rx.match(text).hasMatch();
}

// Exact comparison works because 1.0, 1.5 and 2.0 have exact binary forms; a value in between,
// such as 1.25, is refused.
bool allowedPlaybackSpeed(double v) { return v == 1.0 || v == 1.5 || v == 2.0; }

// The kind of value a setting takes, checked before anything is stored.
bool valueFits(ValueKind kind, const SettingValue &v) {
    switch (kind) {
    case ValueKind::Int: return std::holds_alternative<qint64>(v);
    case ValueKind::Text: return std::holds_alternative<QString>(v);
    case ValueKind::Texts: return std::holds_alternative<QStringList>(v);
    // A fractional setting also accepts an integer, so a caller may pass 300 for 300.0;
    // updateParameter turns it into a double before storing.
    case ValueKind::Real: return std::holds_alternative<double>(v) || std::holds_alternative<qint64>(v);
    case ValueKind::Bool: return std::holds_alternative<bool>(v);
    case ValueKind::DateTime: return std::holds_alternative<QDateTime>(v);
    case ValueKind::WidgetType: return std::holds_alternative<TaskListWidgetTypeData>(v);
    case ValueKind::Achievements: return std::holds_alternative<AchievementData>(v);
    case ValueKind::TaskCreation: return std::holds_alternative<TaskCreationSettings>(v);
    case ValueKind::SubtaskMode: return std::holds_alternative<SubtaskDateMode>(v);
    }
    return false;
}

// Turns the JSON library's exceptions into nullopt, so that each caller picks its own fallback.
// The text "null" parses successfully and gives a null value, so a result still has to be checked
// for its shape.
std::optional<nlohmann::ordered_json> parseJson(const QString &text) {
    try {
        return nlohmann::ordered_json::parse(text.toStdString());
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
}

// Trims and lower-cases each entry, then drops blanks and repeats while keeping the first-seen
// order: [" Ann ", "ann", ""] gives ["ann"]. One entry that is not a text rejects the whole list.
QStringList normalisedList(const nlohmann::ordered_json &list) {
    QStringList out;
    for (const auto &e : list) {
        if (!e.is_string()) throw FormatError(QStringLiteral("Invalid calendar project filter values"));
        const QString v = QString::fromStdString(e.get<std::string>()).trimmed().toLower();
        if (!v.isEmpty() && !out.contains(v)) out << v;
    }
    return out;
}
} // namespace

SettingsServiceImpl::SettingsServiceImpl(std::shared_ptr<PreferencesStore> prefs, SettingsServiceHooks hooks)
    : _prefs(std::move(prefs)), _hooks(std::move(hooks)) {
    // Seeds the remembered action, so that the first getRightSwipeAction call compares with what
    // was stored at start and emits a signal only for a real change.
    _rightSwipeAction = readRightSwipeAction();
    // getParameter answers from this field and not from the store, so a change written by other
    // means stays unseen until reloadTaskNameFully. Only a stored 1 means on; an absent value or
    // another number means off.
    _taskNameFully = _prefs->getInt(settingSpec(A::taskNameFully).keyText()) == 1;
    logger().debug(QStringLiteral("[TaskNameFully] initialize value=") + boolText(_taskNameFully));
}

// The hook, when set, takes the place of the system locale. Names look like "pt_BR"; getParameter
// keeps the first two letters, here "pt".
QString SettingsServiceImpl::localeName() const {
    if (_hooks.localeName) return _hooks.localeName();
    return QLocale::system().name();
}

// Every code other than ru, es and pt is sent as english, so a device locale of "de" with no
// stored language reaches the server as english.
QString SettingsServiceImpl::toServerLanguage(const QString &code) {
    const QString c = code.toLower();
    if (c == QLatin1String("ru")) return QStringLiteral("russian");
    if (c == QLatin1String("es")) return QStringLiteral("spanish");
    if (c == QLatin1String("pt")) return QStringLiteral("portuguese");
    return QStringLiteral("english");
}

// Expects a full name, not a code: "russian" gives "ru", but "ru" itself matches nothing and gives
// "en". That is why getParameter returns short texts before it gets here.
QString SettingsServiceImpl::fromServerLanguage(const QString &name) {
    const QString n = name.toLower();
    if (n == QLatin1String("russian")) return QStringLiteral("ru");
    if (n == QLatin1String("spanish")) return QStringLiteral("es");
    if (n == QLatin1String("portuguese")) return QStringLiteral("pt");
    return QStringLiteral("en");
}

void SettingsServiceImpl::fire(SettingsBusEvent event) const {
    // Without a hook the event is dropped silently.
    if (_hooks.fireTasksEvent) _hooks.fireTasksEvent(event);
}

// ---- reading --------------------------------------------------------------------------------

SettingValue SettingsServiceImpl::getParameter(SettingsArgument argument) {
    const SettingSpec &setting = settingSpec(argument);
    const QString key = setting.keyText();
    // Settings that need more than a key and a default have a case of their own; the others leave
    // through default and are read below by their stored kind.
    switch (argument) {
    case A::language: {
        const auto stored = _prefs->getString(key);
        // A text of fewer than three characters is taken as a code already and returned untouched,
        // while a longer one is a server name such as "russian" and gets translated. With nothing
        // stored the locale decides and nothing is written, so setupSettings can still see that no
        // language was chosen.
        if (!stored || stored->size() < 3) {
            if (stored) return *stored;
            return localeName().left(2);
        }
        return fromServerLanguage(*stored);
    }
    case A::calWorkTime: {
        const QString stored = _prefs->getString(key).value_or(QString());
        if (isTimeRange(stored)) return stored;
        const QString fallback = QString::fromLatin1(kDefaultCalWorkTime);
        // Stores the default as an ordinary edit, so the next read finds a valid range. The
        // returned task can be dropped because QCoro tasks start at once and this setting's path
        // never suspends. kDefaultCalWorkTime must itself pass isTimeRange, or every read would
        // write again.
        updateParameter(A::calWorkTime, fallback);
        return fallback;
    }
    case A::lastSyncDate:
    case A::launchDate: {
        const auto stored = _prefs->getString(key);
        // An absent date reads as emptyDate, and so does an empty launch date. A text that does
        // not match kDateFormat raises FormatError instead of falling back, so callers of these
        // two settings must expect a throw.
        if (!stored || (argument == A::launchDate && stored->isEmpty())) return emptyDate();
        const QDateTime parsed = QDateTime::fromString(*stored, kDateFormat);
        if (!parsed.isValid()) throw FormatError(QStringLiteral("Invalid date in %1").arg(key));
        return parsed;
    }
    case A::achievementData: return readAchievementData();
    case A::filterColors: return _prefs->getString(key).value_or(QString()).toLower();
    case A::themeMode: {
        const auto id = _prefs->getInt(key);
        // Ids outside 0 to 10 read as 0, for example 11 or -1; the stored number is left as it is.
        return (id && *id >= 0 && *id <= 10) ? *id : qint64(0);
    }
    case A::textSize: {
        // One JSON object holds the sizes of all accounts, keyed by account. With no account, no
        // entry for it, an entry that is not an integer, or an id outside 0 to 2, the answer is 1.
        const auto account = textSizeAccountKey();
        if (!account) return qint64(1);
        const auto sizes = readTextSizes();
        auto it = sizes.find(utf8(*account));
        if (it == sizes.end() || !it->is_number_integer()) return qint64(1);
        const qint64 id = it->get<qint64>();
        return (id >= 0 && id <= 2) ? id : qint64(1);
    }
    case A::tasklistWidgetType: {
        const auto stored = _prefs->getString(key);
        if (!stored) return TaskListWidgetTypeData{};
        try {
            auto json = parseJson(*stored);
            if (!json) throw FormatError(QStringLiteral("not JSON"));
            return TaskListWidgetTypeData::fromJson(*json);
        } catch (const FormatError &) {
            // A damaged text must not break every read of the tile: it reads as no choice.
            if (noteCorrupt(key, *stored))
                logger().warning(QStringLiteral("Stored tile type is unreadable, using the default"));
            return TaskListWidgetTypeData{};
        }
    }
    case A::taskNameFully: return qint64(_taskNameFully ? 1 : 0);
    case A::taskCreationSettings: {
        // Fetched as a raw value so that a number or a list under this key is recognised and
        // handled like bad JSON. The catch below returns defaults but leaves the stored text in
        // place, because updateParameter still looks at its schemaVersion before replacing it.
        const auto stored = _prefs->value(key);
        if (!stored) return TaskCreationSettings();
        try {
            if (!stored->isText()) throw FormatError(QStringLiteral("Invalid task creation settings storage type"));
            auto json = parseJson(*stored->asText());
            if (!json) throw FormatError(QStringLiteral("Invalid task creation settings schema"));
            return TaskCreationSettings::fromJson(*json);
        } catch (const FormatError &) {
            logger().warning(QStringLiteral("Task creation settings schema is invalid or unsupported, using defaults"));
            return TaskCreationSettings();
        }
    }
    case A::voicePlaybackSpeed: {
        const auto stored = _prefs->value(key);
        const auto n = stored ? stored->asNumber() : std::nullopt;
        // A stored number that is not one of the allowed speeds reads as 1.0, so callers never
        // receive, say, 1.25.
        return (n && allowedPlaybackSpeed(*n)) ? *n : 1.0;
    }
    case A::searchShowCompleted: return _prefs->getBool(key).value_or(false);
    case A::macDailyPlannerWidth: {
        const auto stored = _prefs->value(key);
        const auto n = stored ? stored->asNumber() : std::nullopt;
        // 0.0 means that no usable width is stored: absent, not a number, infinite, NaN, zero and
        // negative all end here.
        return (n && std::isfinite(*n) && *n > 0) ? *n : 0.0;
    }
    case A::subtaskDateMode: {
        const auto stored = _prefs->value(key);
        const auto text = stored ? stored->asText() : std::nullopt;
        // Both an absent value and an unknown name read as ask.
        return text ? subtaskDateModeFromName(*text).value_or(SubtaskDateMode::ask) : SubtaskDateMode::ask;
    }
    case A::positionInOverview: return _prefs->getStringList(key).value_or(defaultPositionInOverview());
    default: break;
    }
    // Only integers and texts have a general rule. A new setting stored as another kind needs its
    // own case above, or reading it raises ArgumentError.
    switch (setting.stored) {
    case StoredKind::Int: return _prefs->getInt(key).value_or(setting.intDefault);
    case StoredKind::Text: return _prefs->getString(key).value_or(QString::fromLatin1(setting.textDefault));
    default: throw ArgumentError(QStringLiteral("Setting without a read rule: %1").arg(QLatin1String(setting.name)));
    }
}

// Has three outcomes. A readable list is returned as stored; a damaged text gives the defaults
// without writing, so the text stays until the next write; an absent or empty text gives the
// defaults and stores them at once.
AchievementData SettingsServiceImpl::readAchievementData() {
    const SettingSpec &setting = settingSpec(A::achievementData);
    const auto stored = _prefs->getString(setting.keyText());
    if (stored && !stored->isEmpty()) {
        try {
            auto json = parseJson(*stored);
            if (!json) throw FormatError(QStringLiteral("not JSON"));
            return AchievementData::fromJson(*json);
        } catch (const FormatError &) {
            // Logged once per damage, not on every read; the counters start again from the
            // default list at the next write.
            if (noteCorrupt(setting.keyText(), *stored))
                logger().warning(QStringLiteral("Stored achievements are unreadable, using the default list"));
            return AchievementData::defaults();
        }
    }
    const AchievementData data = AchievementData::defaults();
    // Called directly and not through storeVersioned, so the version rises whatever the spec's
    // versioned() says. No sync is requested from here.
    raiseUsn(setting);
    letGo(_prefs->setString(setting.keyText(), QString::fromStdString(data.toJson().dump())));
    return data;
}

// Remembers the last damaged text for each key and answers true only when the text differs from
// it. Reading the same damage twice therefore logs once, and new damage under the same key logs
// again. The memory lasts as long as this object.
bool SettingsServiceImpl::noteCorrupt(const QString &key, const QString &text) {
    auto it = _corruptLogged.find(key);
    if (it != _corruptLogged.end() && *it == text) return false;
    _corruptLogged.insert(key, text);
    return true;
}

// The uid wins over the login, and the prefixes keep the two from colliding. A uid " ab1 " gives
// "uid:AB1"; without a uid, a login "Ann" gives "login:ann". Trimming and case folding let one
// account find its size however its name was saved, so changing either would lose sight of sizes
// already stored.
std::optional<QString> SettingsServiceImpl::textSizeAccountKey() const {
    const QString uid = _prefs->getString(kUserUidKey).value_or(QString()).trimmed();
    if (!uid.isEmpty()) return QStringLiteral("uid:") + uid.toUpper();
    const QString login = _prefs->getString(kUserLoginKey).value_or(QString()).trimmed();
    if (!login.isEmpty()) return QStringLiteral("login:") + login.toLower();
    return std::nullopt;
}

// Always returns a JSON object, empty when the stored value is absent, not a text, unparsable or
// of another shape, so callers can use find and operator[] without a check. After such damage the
// next save writes an object that holds just the current account.
nlohmann::ordered_json SettingsServiceImpl::readTextSizes() const {
    const auto stored = _prefs->value(settingSpec(A::textSize).keyText());
    if (!stored || !stored->isText()) return nlohmann::ordered_json::object();
    auto json = parseJson(*stored->asText());
    if (!json) {
        logger().warning(QStringLiteral("[TextSize] invalid saved data, using defaults"));
        return nlohmann::ordered_json::object();
    }
    return json->is_object() ? *json : nlohmann::ordered_json::object();
}

qint64 SettingsServiceImpl::getUsn(SettingsArgument argument) const {
    const SettingSpec &setting = settingSpec(argument);
    // Absent reads as 0 here, unlike the 1 below, so the >= test in setupSettings also accepts a
    // first server version of 0.
    if (argument == A::inAppEvents) return _prefs->getInt(setting.usnKey()).value_or(0);
    if (setting.sync == SyncClass::SentSync || setting.sync == SyncClass::Sent)
        return _prefs->getInt(setting.usnKey()).value_or(1);
    return -1;
}

// ---- writing --------------------------------------------------------------------------------

void SettingsServiceImpl::raiseUsn(const SettingSpec &setting) {
    // A missing version counts as 0, so the first raise stores 1. The write is detached, and two
    // quick raises still count twice because the store shows the first result at once.
    const qint64 current = _prefs->getInt(setting.usnKey()).value_or(0);
    letGo(_prefs->setInt(setting.usnKey(), current + 1));
}

// Issues the value first and then its version, without waiting for either. It requests no sync;
// updateParameter does that at its end, when both can already be read.
void SettingsServiceImpl::storeVersioned(const SettingSpec &setting, PrefValue value) {
    letGo(_prefs->setValue(setting.keyText(), std::move(value)));
    if (setting.versioned()) raiseUsn(setting);
}

// Waits for a write and turns both a thrown error and a false answer into an exception for the
// caller, after the store has been reloaded. Code placed after a co_await of this task, such as
// the firing of an event, therefore runs only when the write was accepted.
QCoro::Task<> SettingsServiceImpl::awaitedWrite(const QString &what, const QString &rejectedMessage,
                                                QCoro::Task<bool> write, const QString &failLog,
                                                const QString &reloadFailLog) {
    // C++ does not allow co_await inside a catch handler, so the error is carried out of the
    // handler in this variable and the reload waits until the handler has ended.
    std::exception_ptr error;
    QString typeName;
    try {
        const bool ok = co_await std::move(write);
        if (!ok) throw StateError(rejectedMessage);
    } catch (const std::exception &e) {
        error = std::current_exception();
        typeName = errorTypeName(e);
    }
    if (!error) co_return;
    if (!failLog.isEmpty()) logger().error(failLog + typeName);
    // The in-memory view may hold the value the disk refused: take back what the disk holds.
    try {
        co_await _prefs->reload();
    } catch (const std::exception &e) {
        // A failed reload is only logged, so that it cannot replace the write's own error, which
        // is rethrown below.
        logger().error(reloadFailLog + errorTypeName(e));
    }
    Q_UNUSED(what);
    std::rethrow_exception(error);
}

// Being a coroutine, it keeps its ArgumentError or StateError in the returned task, and a caller
// sees the failure only by awaiting it. Each case either issues its write and moves on or waits
// for the store; both ways lead to the sync request at the end unless something throws.
QCoro::Task<> SettingsServiceImpl::updateParameter(SettingsArgument argument, SettingValue value, bool startSync) {
    const SettingSpec &setting = settingSpec(argument);
    const QString key = setting.keyText();
    // The speed has a stricter check than valueFits gives: it has to be a double, so the integer 1
    // is refused, and it has to be one of the allowed speeds.
    if (argument == A::voicePlaybackSpeed) {
        const double *speed = std::get_if<double>(&value);
        if (!speed || !allowedPlaybackSpeed(*speed)) {
            const QString shown = speed ? QString::number(*speed) : QStringLiteral("a value of another kind");
            throw ArgumentError(QStringLiteral("Invalid argument (voicePlaybackSpeed): %1").arg(shown));
        }
    } else if (!valueFits(setting.value, value)) {
        throw ArgumentError(QStringLiteral("Setting %1 takes another kind of value").arg(QLatin1String(setting.name)));
    }

    switch (argument) {
    case A::language: {
        // Takes a server name or a code in any letter case and stores the code: "Spanish" and "ES"
        // both store "es". Anything unknown stores "en".
        const QString v = std::get<QString>(value).toLower();
        QString code = QStringLiteral("en");
        if (v == QLatin1String("russian") || v == QLatin1String("ru")) code = QStringLiteral("ru");
        else if (v == QLatin1String("spanish") || v == QLatin1String("es")) code = QStringLiteral("es");
        else if (v == QLatin1String("portuguese") || v == QLatin1String("pt")) code = QStringLiteral("pt");
        storeVersioned(setting, code);
        break;
    }
    // The text keeps neither a time zone nor milliseconds, and getParameter reads it back as local
    // time. A UTC value would return with the same clock reading but as another moment, so pass
    // local times.
    case A::lastSyncDate:
    case A::launchDate: letGo(_prefs->setString(key, std::get<QDateTime>(value).toString(kDateFormat))); break;
    case A::tasklistWidgetType:
        letGo(_prefs->setString(key, QString::fromStdString(std::get<TaskListWidgetTypeData>(value).toJson().dump())));
        break;
    case A::achievementData:
        storeVersioned(setting, QString::fromStdString(std::get<AchievementData>(value).toJson().dump()));
        break;
    case A::taskNameFully: {
        const qint64 v = std::get<qint64>(value);
        // Set along with the store because reads come from this field. If the detached write
        // fails, the field keeps the new value until reloadTaskNameFully.
        _taskNameFully = v == 1;
        logger().debug(QStringLiteral("[TaskNameFully] change value=") + boolText(_taskNameFully));
        letGo(_prefs->setInt(key, v));
        break;
    }
    case A::taskCreationSettings: {
        // Settings saved under another schema are not overwritten: a stored schemaVersion of 2
        // ends in StateError and the text stays. A version of 1, a missing or non-numeric version,
        // and a text that is not a JSON object do not block the save.
        if (const auto stored = _prefs->value(key); stored && stored->isText()) {
            if (auto json = parseJson(*stored->asText()); json && json->is_object()) {
                auto version = json->find("schemaVersion");
                if (version != json->end() && version->is_number() && version->get<double>() != 1.0) {
                    logger().warning(QStringLiteral("Task creation settings version is unsupported, save rejected"));
                    throw StateError(QStringLiteral("Task creation settings version is unsupported"));
                }
            }
        }
        storeVersioned(setting, QString::fromStdString(std::get<TaskCreationSettings>(value).toJson().dump()));
        break;
    }
    case A::textSize: {
        const auto account = textSizeAccountKey();
        // Reading without an account answers 1, but a save has no entry to go to and so fails.
        if (!account) throw StateError(QStringLiteral("Text size account is unavailable"));
        const qint64 id = std::get<qint64>(value);
        // Reads the whole object, changes one entry and writes everything back, which keeps the
        // sizes of the other accounts.
        auto sizes = readTextSizes();
        sizes[utf8(*account)] = id;
        logger().debug(QStringLiteral("[TextSize] saving id=%1").arg(id));
        co_await awaitedWrite(QStringLiteral("textSize"), QStringLiteral("Text size save rejected"),
                              _prefs->setString(key, QString::fromStdString(sizes.dump())),
                              QStringLiteral("[TextSize] save failed: "), QStringLiteral("[TextSize] reload failed: "));
        logger().debug(QStringLiteral("[TextSize] saved id=%1").arg(id));
        break;
    }
    case A::voicePlaybackSpeed: {
        co_await awaitedWrite(
                QStringLiteral("voicePlaybackSpeed"), QStringLiteral("Voice playback speed save rejected"),
                _prefs->setReal(key, std::get<double>(value)), QStringLiteral("Voice playback speed save failed: "),
                QStringLiteral("Voice playback speed reload failed: "));
        // Fired after the awaited write, so listeners hear only of a speed that the store has
        // accepted.
        fire(SettingsBusEvent::voicePlaybackSpeedChanged);
        break;
    }
    case A::searchShowCompleted:
        // The empty log text makes awaitedWrite skip its own error line; the exception still
        // reaches the caller.
        co_await awaitedWrite(QStringLiteral("searchShowCompleted"),
                              QStringLiteral("Search completed filter save rejected"),
                              _prefs->setBool(key, std::get<bool>(value)), QString(),
                              QStringLiteral("Search completed filter reload failed type="));
        break;
    case A::subtaskDateMode:
        co_await awaitedWrite(QStringLiteral("subtaskDateMode"), QStringLiteral("Subtask date mode save rejected"),
                              _prefs->setString(key, subtaskDateModeName(std::get<SubtaskDateMode>(value))), QString(),
                              QStringLiteral("Subtask date mode reload failed type="));
        fire(SettingsBusEvent::subtaskDateModeChanged);
        break;
    case A::macDailyPlannerWidth: {
        // valueFits lets an integer through for a fractional setting, so both alternatives are
        // handled: 300 becomes 300.0.
        const double width =
                std::holds_alternative<double>(value) ? std::get<double>(value) : double(std::get<qint64>(value));
        co_await _prefs->setReal(key, width);
        break;
    }
    default: {
        // The lambda is instantiated for every alternative of the variant, so if constexpr is
        // needed to keep the conversion to the plain types. The record types have cases of their
        // own above; the throw is met only by a setting of such a kind that lacks one.
        PrefValue stored = std::visit(
                [](const auto &v) -> PrefValue {
                    using T = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<T, qint64> || std::is_same_v<T, QString> ||
                                  std::is_same_v<T, QStringList> || std::is_same_v<T, double> ||
                                  std::is_same_v<T, bool>)
                        return PrefValue(v);
                    else throw ArgumentError(QStringLiteral("Setting takes another kind of value"));
                },
                value);
        // Makes the stored type the same whichever number type the caller passed: an integer 5 is
        // stored as 5.0.
        if (setting.value == ValueKind::Real) stored = PrefValue(*stored.asNumber());
        storeVersioned(setting, std::move(stored));
        break;
    }
    }

    // Comes after the switch, so that the hook finds the new value and version in the store; an
    // exception above skips it. Settings of class Sent have a version too but wait for a sync that
    // something else starts.
    if (startSync && setting.sync == SyncClass::SentSync && _hooks.requestSync) _hooks.requestSync();
}

// ---- other values ---------------------------------------------------------------------------

std::optional<qint64> SettingsServiceImpl::getCanShow() const { return _prefs->getInt(kCanShowKey); }

QCoro::Task<bool> SettingsServiceImpl::setCanShow(qint64 value) { return _prefs->setInt(kCanShowKey, value); }

// Trimming and lower-casing give " Ann@X " and "ann@x" one key, "calendarProjectFilter.ann%40x".
// The characters in the second argument stay unencoded; changing that set would change the key of
// accounts that contain them, and their saved filters would no longer be found.
QString SettingsServiceImpl::calendarProjectFilterKey(const QString &account) {
    return QStringLiteral("calendarProjectFilter.") +
            QString::fromLatin1(QUrl::toPercentEncoding(account.trimmed().toLower(), "!*'()"));
}

CalendarProjectFilter SettingsServiceImpl::getCalendarProjectFilter(const QString &account) {
    // Without this check all blank accounts would share the key that has nothing after its prefix.
    if (account.trimmed().isEmpty()) return {};
    const auto stored = _prefs->getString(calendarProjectFilterKey(account));
    if (!stored) return {};
    try {
        auto json = parseJson(*stored);
        if (!json) throw FormatError(QStringLiteral("Invalid calendar project filter"));
        if (!json->is_object()) throw FormatError(QStringLiteral("Invalid calendar project filter"));
        auto projects = json->find("projects");
        auto employees = json->find("employees");
        // Both lists have to be present: {"projects": ["a"]} alone counts as invalid. The result
        // is the whole filter or an empty one, never one list without the other, and the stored
        // text is left as it is.
        if (projects == json->end() || employees == json->end() || !projects->is_array() || !employees->is_array())
            throw FormatError(QStringLiteral("Invalid calendar project filter"));
        return {normalisedList(*projects), normalisedList(*employees)};
    } catch (const FormatError &) {
        logger().warning(QStringLiteral("Calendar project filter is invalid, using empty selection"));
        return {};
    }
}

// A blank account gives false and writes nothing. The entries are stored as passed in;
// normalisedList trims, lower-cases and removes repeats when they are read. The parameters are
// references and are last used before the coroutine can suspend, so code added after the co_await
// must not touch them.
QCoro::Task<bool> SettingsServiceImpl::setCalendarProjectFilter(const QString &account, const QStringList &projects,
                                                                const QStringList &employees) {
    if (account.trimmed().isEmpty()) co_return false;
    logger().debug(QStringLiteral("Calendar project filter save: projects=%1, employees=%2")
                           .arg(projects.size())
                           .arg(employees.size()));
    nlohmann::ordered_json json;
    // Created before the loop so that an empty selection is stored as []. Otherwise the key would
    // be missing and getCalendarProjectFilter would reject the text.
    json["projects"] = nlohmann::ordered_json::array();
    for (const auto &p : projects) json["projects"].push_back(utf8(p));
    json["employees"] = nlohmann::ordered_json::array();
    for (const auto &e : employees) json["employees"].push_back(utf8(e));
    const bool ok = co_await _prefs->setString(calendarProjectFilterKey(account), QString::fromStdString(json.dump()));
    logger().debug(QStringLiteral("Calendar project filter saved: success=") + boolText(ok));
    co_return ok;
}

// A text that names no known action is removed, so later reads find the key absent. The remembered
// action is left alone here, which lets the constructor use this method without a signal;
// getRightSwipeAction does the comparing.
TaskSwipeAction SettingsServiceImpl::readRightSwipeAction() {
    const auto stored = _prefs->getString(kRightSwipeKey);
    if (!stored) return TaskSwipeAction::notSet;
    if (auto action = taskSwipeActionFromStorageValue(*stored)) return *action;
    _prefs->remove(kRightSwipeKey);
    return TaskSwipeAction::notSet;
}

TaskSwipeAction SettingsServiceImpl::getRightSwipeAction() {
    const TaskSwipeAction action = readRightSwipeAction();
    if (action != _rightSwipeAction) {
        // Updated before the signal goes out, so a slot that calls this method again sees no
        // change and does not set off another signal.
        _rightSwipeAction = action;
        Q_EMIT rightSwipeActionChanged(action);
    }
    return action;
}

QCoro::Task<> SettingsServiceImpl::enableFirstAssignTutorial(const QString &login) {
    // Forgets the earlier use, so that a login which has already had its tutorial can get it again
    // after a new arming.
    _consumedFirstAssignLogin.reset();
    // Both writes are started before either is awaited, so consumeFirstAssignTutorial can find the
    // owner and the flag together. The login is normalised as it is there, or the owner comparison
    // would fail.
    auto owner = _prefs->setString(kFirstAssignOwnerKey, login.trimmed().toLower());
    auto armed = _prefs->setInt(kFirstAssignKey, 1);
    co_await std::move(owner);
    co_await std::move(armed);
}

// Gives true at most once for each arming. The first call with a login that gets past the early
// checks uses up the arming even if the owner is someone else: armed for "ann", a call for "bob"
// gives false, and a later one for "ann" gives false too.
bool SettingsServiceImpl::consumeFirstAssignTutorial(const QString &login) {
    const QString normalised = login.trimmed().toLower();
    if (normalised.isEmpty()) return false;
    // Answers a repeated call from memory, so it does not depend on the detached write below
    // having succeeded.
    if (_consumedFirstAssignLogin == normalised) return false;
    if (_prefs->getInt(kFirstAssignKey) != 1) return false;
    // Has to be read before the key is removed two steps further on.
    const QString owner = _prefs->getString(kFirstAssignOwnerKey).value_or(QString());
    letGo(_prefs->setInt(kFirstAssignKey, 0));
    _prefs->remove(kFirstAssignOwnerKey);
    if (owner != normalised) return false;
    _consumedFirstAssignLogin = normalised;
    return true;
}

void SettingsServiceImpl::reloadTaskNameFully() {
    _taskNameFully = _prefs->getInt(settingSpec(A::taskNameFully).keyText()) == 1;
    logger().debug(QStringLiteral("[TaskNameFully] reload value=") + boolText(_taskNameFully));
}

} // namespace vel

// ---- exchange with the server ---------------------------------------------------------------

namespace vel {

Settings SettingsServiceImpl::getSyncSettings() {
    // Both helpers go through getParameter, so the server receives the same defaults and corrected
    // values that callers see, and a setting whose kind does not match raises ArgumentError.
    auto i = [this](A a) { return get<qint64>(a); };
    auto t = [this](A a) { return get<QString>(a); };
    Settings s;
    s.addTaskToBegin = i(A::addTaskToBegin);
    s.enableNotifications = i(A::enableNotifications);
    s.calNumberOfFirstWeek = i(A::calNumberOfFirstWeek);
    s.calShowWeekNumber = i(A::calShowWeekNumber);
    s.navShowTags = i(A::navShowTags);
    s.navShowOverdue = i(A::navShowOverdue);
    s.navShowSummary = i(A::navShowSummary);
    s.navShowEmps = i(A::navShowEmps);
    s.navShowMarkers = i(A::navShowMarkers);
    s.language = toServerLanguage(t(A::language));
    s.stopwatch = i(A::stopwatch);
    // Has to be read before usnCalWorkTime below. This read may store the default hours and raise
    // their version, and the version sent must belong to the value sent.
    s.calWorkTime = t(A::calWorkTime);
    s.remindersInNMinutes = i(A::remindersInNMinutes);
    s.calWorkWeek = t(A::calWorkWeek);
    s.pressStatus = i(A::pressStatus);
    s.compactMode = i(A::compactMode);
    s.showRepeats = i(A::showRepeats);
    s.filterColors = t(A::filterColors);
    s.enableMailNotify = i(A::enableMailNotify);
    s.enableReport = i(A::enableReport);
    s.usnAddTaskToBegin = getUsn(A::addTaskToBegin);
    s.usnEnableNotifications = getUsn(A::enableNotifications);
    s.usnCalNumberOfFirstWeek = getUsn(A::calNumberOfFirstWeek);
    s.usnCalShowWeekNumber = getUsn(A::calShowWeekNumber);
    s.usnNavShowTags = getUsn(A::navShowTags);
    s.usnNavShowOverdue = getUsn(A::navShowOverdue);
    s.usnNavShowSummary = getUsn(A::navShowSummary);
    s.usnNavShowEmps = getUsn(A::navShowEmps);
    s.usnNavShowMarkers = getUsn(A::navShowMarkers);
    s.usnLanguage = getUsn(A::language);
    s.usnStopwatch = getUsn(A::stopwatch);
    s.usnCalWorkTime = getUsn(A::calWorkTime);
    s.usnRemindersInNMinutes = getUsn(A::remindersInNMinutes);
    s.usnCalWorkWeek = getUsn(A::calWorkWeek);
    s.usnCompactMode = getUsn(A::compactMode);
    s.usnPressStatus = getUsn(A::pressStatus);
    s.usnShowRepeats = getUsn(A::showRepeats);
    s.usnFilterColors = getUsn(A::filterColors);
    s.checklistShowCompleted = i(A::checklistShowCompleted);
    s.usnChecklistShowCompleted = getUsn(A::checklistShowCompleted);
    s.usnEnableMailNotify = getUsn(A::enableMailNotify);
    s.usnEnableReport = getUsn(A::enableReport);
    s.serverAchievement = t(A::serverAchievement);
    // The stored text goes out as it is, not re-encoded.
    const auto creation = _prefs->value(keyOf(A::taskCreationSettings));
    // An absent value, or one that is not a text, goes out as an empty text, which setupSettings
    // skips when it meets one in an answer.
    s.taskCreationSettings = creation ? creation->asText().value_or(QString()) : QString();
    s.usnTaskCreationSettings = getUsn(A::taskCreationSettings);
    s.inAppEvents = t(A::inAppEvents);
    s.usnInAppEvents = getUsn(A::inAppEvents);
    return s;
}

// Local 6 against server 5 is newer; 5 against 5 is not, so a tie goes to the server. The store is
// read directly because getUsn would report a missing version as 1, which would beat a server
// version of 0; here a missing version never wins.
bool SettingsServiceImpl::localIsNewer(SettingsArgument argument, qint64 serverUsn) const {
    const auto local = _prefs->getInt(settingSpec(argument).usnKey());
    return local && *local > serverUsn;
}

// Stores the given version instead of raising the old one, so a value taken from the server does
// not look like a local edit. Without a version the stored one stays as it is. No kind check and
// no sync request happen here.
void SettingsServiceImpl::initParameter(SettingsArgument argument, const PrefValue &value, std::optional<qint64> usn) {
    const SettingSpec &setting = settingSpec(argument);
    letGo(_prefs->setValue(setting.keyText(), value));
    if (setting.versioned() && usn) letGo(_prefs->setInt(setting.usnKey(), *usn));
}

// Takes the value and the version together or neither. Against server version 7, a local 6 is
// replaced along with its value, while a local 8 keeps both.
void SettingsServiceImpl::takeServer(SettingsArgument argument, const PrefValue &value, qint64 serverUsn) {
    if (localIsNewer(argument, serverUsn)) {
        // An edit made here and not yet sent is newer than what the server answered.
        logger().debug(QStringLiteral("Settings: unsent local %1 kept").arg(QLatin1String(settingSpec(argument).name)));
        return;
    }
    initParameter(argument, value, serverUsn);
}

// Nothing here suspends, so all steps run during the call itself, in the order written, and s need
// not outlive it. Writes go through initParameter or straight to the store, except for the awards
// at the end.
QCoro::Task<> SettingsServiceImpl::setupSettings(const Settings &s) {
    // 1. In-app events: only a value with a version that is not older than ours.
    if (s.inAppEvents && s.usnInAppEvents && *s.usnInAppEvents >= getUsn(A::inAppEvents))
        initParameter(A::inAppEvents, *s.inAppEvents, *s.usnInAppEvents);
    // 2. Task-creation settings: a non-empty text, stored unchanged.
    if (!s.taskCreationSettings.isEmpty())
        takeServer(A::taskCreationSettings, s.taskCreationSettings, s.usnTaskCreationSettings);
    // 3. The synchronised values with their versions.
    takeServer(A::calNumberOfFirstWeek, s.calNumberOfFirstWeek, s.usnCalNumberOfFirstWeek);
    takeServer(A::calShowWeekNumber, s.calShowWeekNumber, s.usnCalShowWeekNumber);
    takeServer(A::calWorkTime, s.calWorkTime, s.usnCalWorkTime);
    takeServer(A::calWorkWeek, s.calWorkWeek, s.usnCalWorkWeek);
    takeServer(A::compactMode, s.compactMode, s.usnCompactMode);
    if (!localIsNewer(A::language, s.usnLanguage)) {
        // The server's language is taken only when none was chosen here; its version always.
        const SettingSpec &setting = settingSpec(A::language);
        // A stored "ru" at version 3 stays "ru" when the server sends english at version 4, but
        // the version becomes 4. takeServer cannot do this, since it moves the value and the
        // version together.
        if (!_prefs->contains(setting.keyText()))
            letGo(_prefs->setString(setting.keyText(), fromServerLanguage(s.language)));
        letGo(_prefs->setInt(setting.usnKey(), s.usnLanguage));
    }
    takeServer(A::navShowEmps, s.navShowEmps, s.usnNavShowEmps);
    if (!localIsNewer(A::navShowOverdue, s.usnNavShowOverdue)) {
        // The comparison has to come before initParameter overwrites the old value. A value that
        // was never stored also counts as different and fires the event.
        if (_prefs->value(keyOf(A::navShowOverdue)) != std::optional<PrefValue>(PrefValue(s.navShowOverdue)))
            fire(SettingsBusEvent::overdueInTodayUpdated);
        initParameter(A::navShowOverdue, s.navShowOverdue, s.usnNavShowOverdue);
    }
    takeServer(A::navShowSummary, s.navShowSummary, s.usnNavShowSummary);
    takeServer(A::navShowTags, s.navShowTags, s.usnNavShowTags);
    takeServer(A::remindersInNMinutes, s.remindersInNMinutes, s.usnRemindersInNMinutes);
    takeServer(A::stopwatch, s.stopwatch, s.usnStopwatch);
    takeServer(A::navShowMarkers, s.navShowMarkers, s.usnNavShowMarkers);
    takeServer(A::enableMailNotify, s.enableMailNotify, s.usnEnableMailNotify);
    takeServer(A::showRepeats, s.showRepeats, s.usnShowRepeats);
    takeServer(A::filterColors, s.filterColors, s.usnFilterColors);
    takeServer(A::checklistShowCompleted, s.checklistShowCompleted, s.usnChecklistShowCompleted);
    takeServer(A::addTaskToBegin, s.addTaskToBegin, s.usnAddTaskToBegin);
    // 4. The status tap: an unknown code becomes 1.
    const qint64 press = (s.pressStatus >= 0 && s.pressStatus <= 2) ? s.pressStatus : 1;
    takeServer(A::pressStatus, press, s.usnPressStatus);
    // 5. Local values written back as they read now.
    for (A a : {A::navShowFavorites, A::navShowByMe, A::navShowToMe, A::showCompleted})
        initParameter(a, get<qint64>(a), std::nullopt);
    // 6.
    takeServer(A::enableNotifications, s.enableNotifications, s.usnEnableNotifications);
    // 7.
    initParameter(A::enableMorningAndEveningNotifications, get<qint64>(A::enableMorningAndEveningNotifications),
                  std::nullopt);
    // get returns the default when nothing is stored, so this step turns defaults into stored
    // values; a later change of the default in the catalogue would not reach a store that has been
    // through here.
    initParameter(A::eveningNotificationsTime, get<QString>(A::eveningNotificationsTime), std::nullopt);
    initParameter(A::morningNotificatonsTime, get<QString>(A::morningNotificatonsTime), std::nullopt);
    initParameter(A::siriEnabled, get<qint64>(A::siriEnabled), std::nullopt);
    initParameter(A::continuousCreateTasks, get<qint64>(A::continuousCreateTasks), std::nullopt);
    // 8. The last sync moves to now only once a sync has been recorded.
    if (!_prefs->getString(keyOf(A::lastSyncDate)).value_or(QString()).isEmpty())
        letGo(_prefs->setString(keyOf(A::lastSyncDate), Clock::instance().now().toString(kDateFormat)));
    // 9.
    initParameter(A::positionInOverview, get<QStringList>(A::positionInOverview), std::nullopt);
    // 10.
    takeServer(A::enableReport, s.enableReport, s.usnEnableReport);
    // 11. The awards.
    initServerAchievement(s.serverAchievement);
    // With no co_await in the body, this is what makes the function a coroutine, so that a failure
    // is kept in the returned task.
    co_return;
}

// Merges the server's awards into the local counters: an enabled award fills its counter up to the
// completed value, and nothing is ever lowered. It starts from readAchievementData, so a missing
// or damaged local list becomes the default list and is stored as such below.
void SettingsServiceImpl::initServerAchievement(const QString &awards) {
    AchievementData data = readAchievementData();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // An empty text counts as an empty list and is no error; a text that is not a JSON array stops
    // here, before either setting is written.
    if (!awards.isEmpty()) {
        auto parsed = parseJson(awards);
        if (!parsed || !parsed->is_array()) throw FormatError(QStringLiteral("Awards are not a list"));
        list = *parsed;
    }
    // An entry of the wrong shape is left out and named in the log; it never stops the sign-in
    // or the session, and the list kept (and sent back in PutAll) is the one without it.
    nlohmann::ordered_json kept = nlohmann::ordered_json::array();
    for (const auto &entry : list) {
        const char *fault = nullptr;
        if (!entry.is_object()) fault = "is not an object";
        else if (!entry.contains("uid_award") || !entry["uid_award"].is_string()) fault = "has no text uid_award";
        else if (!entry.contains("enable") || !entry["enable"].is_number_integer()) fault = "has no integer enable";
        if (fault) {
            logger().warning(QStringLiteral("[SETTINGS] an award %1; it is skipped").arg(QLatin1String(fault)));
            continue;
        }
        // Kept even if no local counter has this id, so awards unknown here still go back to the
        // server.
        kept.push_back(entry);
        auto uid = entry.find("uid_award");
        auto enable = entry.find("enable");
        const QString id = QString::fromStdString(uid->get<std::string>());
        for (auto &item : data.items) {
            if (item.id.compare(id, Qt::CaseInsensitive) != 0) continue;
            // With enable 1, a counter at 40 of 100 becomes 100, and one at 120 of 100 stays. Any
            // other enable value changes nothing. The search ends at the first item with a
            // matching id.
            if (enable->get<qint64>() == 1 && item.value < item.completedValue)
                item = item.copyWith(item.completedValue);
            break;
        }
    }
    // The tasks of both calls can be dropped, because neither setting's path waits for the store
    // and the writes are issued before each call returns.
    updateParameter(A::achievementData, data);
    // Entries are only ever left out, so equal sizes mean that nothing was skipped and the
    // server's text is stored exactly as received; otherwise the shortened list is encoded anew.
    updateParameter(A::serverAchievement, kept.size() == list.size() ? awards : QString::fromStdString(kept.dump()));
}

} // namespace vel
