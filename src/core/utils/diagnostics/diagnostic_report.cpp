/*
 * Collects errors, HTTP attempts and timings into a report and renders them as Russian text.
 * Exceptions are classified by rethrowing them and become findings; ready HTTP records are copied
 * in directly. Rendering passes names, hosts, paths and UIDs through the filters of
 * diagnostic_text, which replace a value of the wrong shape as a whole. The readable text needs an
 * outcome and is bounded by kLimit, so its sections compete for room in a fixed order, while the
 * local detail lines list every finding, timing and attempt without that bound. Recording runs
 * inside observe, which turns a failure into the report's incomplete mark.
 */
#include "core/utils/diagnostics/diagnostic_report.h"

#include "core/errors/errors.h"
#include "core/utils/diagnostics/error_inspector.h"
#include "core/utils/clock/clock.h"
#include "sqlite/sqlite_error.h"

#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <any>
#include <map>
#include <nlohmann/json.hpp>
#include <typeinfo>
#include <variant>

namespace vel {

// ---- enumeration texts -------------------------------------------------------------------

QString diagnosticText(DiagnosticOperation v) {
    // Whatever is not sync reads as the push token request, so a further operation needs its own
    // branch here and in diagnosticName.
    return v == DiagnosticOperation::sync ? QStringLiteral("Синхронизация") : QStringLiteral("Запрос push-токена");
}

// The switch has no default label, which lets a compiler with switch warnings point at an
// enumerator added without a text. At run time such a value leaves the switch and gets the
// fallback below. The other switches over report enumerations follow the same pattern.
QString diagnosticText(DiagnosticSource v) {
    switch (v) {
    case DiagnosticSource::backgroundPush: return QStringLiteral("фоновый GetChanges");
    case DiagnosticSource::navigationInit: return QStringLiteral("инициализация приложения");
    case DiagnosticSource::authorization: return QStringLiteral("авторизация");
    case DiagnosticSource::sessionRenewal: return QStringLiteral("обновление сессии");
    case DiagnosticSource::unknown: break;
    }
    return QStringLiteral("не определён");
}

QString diagnosticText(DiagnosticProblem v) {
    switch (v) {
    case DiagnosticProblem::invalidType: return QStringLiteral("Некорректный тип данных");
    case DiagnosticProblem::database: return QStringLiteral("Отказ операции SQLite");
    case DiagnosticProblem::invalidResponse: return QStringLiteral("Некорректный формат ответа");
    case DiagnosticProblem::connectionTimeout: return QStringLiteral("Превышено время установления соединения");
    case DiagnosticProblem::connectionError: return QStringLiteral("Ошибка соединения");
    case DiagnosticProblem::responseTimeout: return QStringLiteral("Превышено время отправки или ожидания ответа");
    case DiagnosticProblem::httpRejected: return QStringLiteral("HTTP-запрос отклонён");
    case DiagnosticProblem::apiRejected: return QStringLiteral("Запрос отклонён API; текст причины скрыт");
    case DiagnosticProblem::serverRejected: return QStringLiteral("Объект отклонён сервером");
    case DiagnosticProblem::sessionExpired: return QStringLiteral("Сессия синхронизации отклонена");
    case DiagnosticProblem::tokenUnavailable: return QStringLiteral("Токен push не получен; причина не установлена");
    case DiagnosticProblem::unknown: break;
    }
    return QStringLiteral("Причина не установлена; текст причины скрыт");
}

QString diagnosticText(DiagnosticConsequence v) {
    switch (v) {
    case DiagnosticConsequence::skippedFromRequest: return QStringLiteral("Объект не включён в запрос серверу");
    case DiagnosticConsequence::notApplied: return QStringLiteral("Локальное применение не подтверждено");
    case DiagnosticConsequence::requestNotCompleted: return QStringLiteral("Запрос не завершён");
    case DiagnosticConsequence::rejectedByServer: return QStringLiteral("Изменение не принято сервером");
    case DiagnosticConsequence::postProcessingFailed:
        return QStringLiteral("Сбой после применения ответа; итоговое обновление не завершено");
    case DiagnosticConsequence::unknown: break;
    }
    return QStringLiteral("Не установлено");
}

QString diagnosticText(DiagnosticWork v) {
    switch (v) {
    case DiagnosticWork::sqlRead: return QStringLiteral("чтение SQLite");
    case DiagnosticWork::sqlWrite: return QStringLiteral("запись SQLite");
    case DiagnosticWork::convert: return QStringLiteral("преобразование записей");
    case DiagnosticWork::responseDecode: return QStringLiteral("разбор ответа");
    case DiagnosticWork::request: break;
    }
    return QStringLiteral("HTTP-запрос");
}

QString diagnosticText(DiagnosticRejectionReason v) {
    switch (v) {
    case DiagnosticRejectionReason::accessDenied: return QStringLiteral("сервер сообщил об отказе в доступе");
    case DiagnosticRejectionReason::notFound: return QStringLiteral("сервер сообщил, что объект не найден");
    case DiagnosticRejectionReason::unknown: break;
    }
    return QStringLiteral("неизвестный текст скрыт");
}

QString diagnosticName(DiagnosticOperation v) {
    return v == DiagnosticOperation::sync ? QStringLiteral("sync") : QStringLiteral("pushToken");
}

QString diagnosticName(DiagnosticOutcome v) {
    switch (v) {
    case DiagnosticOutcome::error: return QStringLiteral("error");
    case DiagnosticOutcome::partial: return QStringLiteral("partial");
    case DiagnosticOutcome::recovered: return QStringLiteral("recovered");
    case DiagnosticOutcome::slowLocal: break;
    }
    return QStringLiteral("slowLocal");
}

QString diagnosticName(DiagnosticSource v) {
    switch (v) {
    case DiagnosticSource::backgroundPush: return QStringLiteral("backgroundPush");
    case DiagnosticSource::navigationInit: return QStringLiteral("navigationInit");
    case DiagnosticSource::authorization: return QStringLiteral("authorization");
    case DiagnosticSource::sessionRenewal: return QStringLiteral("sessionRenewal");
    case DiagnosticSource::unknown: break;
    }
    return QStringLiteral("unknown");
}

// The enumerator's number is the index, so the twelve names must stand in the order in which the
// enumeration declares its values. A new problem kind needs its name at the same position, or the
// later ones shift and the last index runs past the array.
QString diagnosticName(DiagnosticProblem v) {
    static const char *const names[] = {"invalidType",     "database",        "invalidResponse",  "connectionTimeout",
                                        "connectionError", "responseTimeout", "httpRejected",     "apiRejected",
                                        "serverRejected",  "sessionExpired",  "tokenUnavailable", "unknown"};
    return QString::fromLatin1(names[int(v)]);
}

// Indexed by number like the problem names above: eight entries, in the declaration order of
// DiagnosticHttpErrorKind.
QString diagnosticName(DiagnosticHttpErrorKind v) {
    static const char *const names[] = {"connectionTimeout", "sendTimeout", "receiveTimeout",  "badCertificate",
                                        "badResponse",       "cancel",      "connectionError", "unknown"};
    return QString::fromLatin1(names[int(v)]);
}

// ---- filters -----------------------------------------------------------------------------

namespace diagnostic_text {

// Accepts 1 to 120 characters, the first a letter or underscore: "orders.items[0]" passes, "2nd"
// does not. A text with a space, a slash or a non-Latin letter is replaced as a whole, not
// trimmed. The pattern ends in \z because $ would also match before a trailing line break.
QString identifier(const std::optional<QString> &text) {
    static const QRegularExpression rx(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.:\\[\\]-]{0,119}\\z"));
    if (text && rx.match(*text).hasMatch()) return *text;
    return QStringLiteral("не определено");
}

// A missing UID and one of the wrong shape give the same placeholder, so the text does not tell
// them apart.
QString objectUid(const std::optional<QString> &text) {
    if (text) {
        if (auto uid = DiagnosticReport::safeUid(*text)) return *uid;
    }
    return QStringLiteral("некорректный UID скрыт");
}

// The colon admits a port or a bare IPv6 address. User info with "@" or a bracketed address falls
// outside the character class and hides the whole host.
QString host(const QString &text) {
    static const QRegularExpression rx(QStringLiteral("^[A-Za-z0-9.:-]{1,120}\\z"));
    return rx.match(text).hasMatch() ? text : QStringLiteral("не определено");
}

// Takes a slash and 1 to 119 further characters, so "/" alone is refused. A query string or a
// percent escape contains characters outside the class, and then the entire path is hidden, not
// just that part.
QString endpoint(const QString &text) {
    static const QRegularExpression rx(QStringLiteral("^/[A-Za-z0-9_./-]{1,119}\\z"));
    return rx.match(text).hasMatch() ? text : QStringLiteral("не определено");
}

// Makes free text fit on one line: CR and LF each become a space, and the text ends after 80 code
// points. The limit counts code points, not QChars, so 80 emoji outside the basic plane give 160
// UTF-16 units.
QString codeLabel(const QString &text) {
    QString out;
    int points = 0;
    for (int i = 0; i < text.size() && points < 80; ++i, ++points) {
        QChar c = text.at(i);
        // A surrogate pair is copied together and counted once: the inner ++i skips its second
        // half while points grows by one. The cut at 80 therefore cannot split a pair.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        out += (c == u'\r' || c == u'\n') ? QChar(u' ') : c;
    }
    return out;
}

QString metadata(const std::optional<QString> &text) { return text ? codeLabel(*text) : QStringLiteral("не получено"); }

QString seconds(Micros d) {
    // Rounded to milliseconds, printed with a decimal comma.
    QString s = QString::number(double(d.count()) / 1e6, 'f', 3);
    // QString::number ignores the locale and writes a dot, so this replacement is dependable: 1
    // 234 567 µs becomes 1.235 and then 1,235. A duration below half a millisecond prints as
    // 0,000.
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

QString measurement(const std::optional<Micros> &d) {
    return d ? seconds(*d) + QStringLiteral(" с") : QStringLiteral("не измерено");
}

// The keys are the group names that timing steps carry. A group without a label is shown under its
// own name if identifier accepts it, otherwise as the placeholder.
QString timingGroupLabel(const QString &group) {
    static const std::map<QString, QString> labels{
            {QStringLiteral("sqlRead"), QStringLiteral("Ожидание чтения SQLite")},
            {QStringLiteral("sqlWrite"), QStringLiteral("Ожидание записи SQLite")},
            {QStringLiteral("convert"), QStringLiteral("Преобразование данных")},
            {QStringLiteral("prepare"), QStringLiteral("Подготовка запросов")},
            {QStringLiteral("apply"), QStringLiteral("Применение ответов")},
            {QStringLiteral("media"), QStringLiteral("Обработка файлов и фото")},
            {QStringLiteral("local"), QStringLiteral("Прочая локальная работа")},
    };
    const auto it = labels.find(group);
    return it != labels.end() ? it->second : identifier(group);
}

// Adds a whole line or nothing. The 1 stands for the line break: with 100 units in the buffer, a
// text of 20 and a reserve of 0, the comparison is 121 against kLimit. Sizes are UTF-16 units, not
// bytes. On false the buffer is unchanged, and the callers here ignore the answer, so an optional
// line simply drops out.
bool appendWithinLimit(QString &buffer, const QString &text, int reserve) {
    if (buffer.size() + 1 + text.size() + reserve > kLimit) return false;
    buffer += QLatin1Char('\n');
    buffer += text;
    return true;
}

} // namespace diagnostic_text

using namespace diagnostic_text;

// ---- value texts ---------------------------------------------------------------------------

QString DiagnosticFinding::toReadableFormat() const {
    // The site with its problem opens the text and the consequence closes it; a line in between
    // appears only when its field is set. A missing field is thus left out, while a field that is
    // set but fails its filter still prints a line with a placeholder.
    QStringList l;
    l << QStringLiteral("[") + identifier(site) + QStringLiteral("] ") + diagnosticText(problem);
    if (work) l << QStringLiteral("Операция: ") + diagnosticText(*work);
    if (method) l << QStringLiteral("Метод: ") + identifier(*method);
    if (httpErrorKind) l << QStringLiteral("Тип HttpRequestError: ") + diagnosticName(*httpErrorKind);
    if (path) l << QStringLiteral("Адрес: ") + endpoint(*path);
    if (responseType) l << QStringLiteral("Структура ответа: ") + identifier(*responseType);
    // Printed as stored, because identifier would refuse the slash of a media type. recordError
    // stores a value already reduced by contentTypeOf.
    if (contentType) l << QStringLiteral("Content-Type: ") + *contentType;
    if (table) l << QStringLiteral("Таблица: ") + identifier(*table);
    if (uid) l << QStringLiteral("UID: ") + objectUid(*uid);
    if (field) l << QStringLiteral("Поле: ") + identifier(*field);
    if (expectedType) l << QStringLiteral("Ожидался тип: ") + identifier(*expectedType);
    if (actualType) l << QStringLiteral("Получен тип: ") + identifier(*actualType);
    if (httpStatus) l << QStringLiteral("HTTP: ") + QString::number(*httpStatus);
    if (apiCode) l << QStringLiteral("Код API: ") + QString::number(*apiCode);
    if (systemCode) l << QStringLiteral("Системный код: ") + QString::number(*systemCode);
    if (sqliteCode) l << QStringLiteral("Код SQLite: ") + QString::number(*sqliteCode);
    if (sqliteConstraint) l << QStringLiteral("Ограничение SQLite: ") + identifier(*sqliteConstraint);
    if (rejectionReason) l << QStringLiteral("Причина отказа: ") + diagnosticText(*rejectionReason);
    // Three states: unset prints no line, true says the UID was prepared, sent and rejected, and
    // false says only that its presence in the request is not confirmed.
    if (sentInRequest)
        l << QStringLiteral("Путь UID: ") +
                        (*sentInRequest ? QStringLiteral("подготовлен → отправлен → отклонён")
                                        : QStringLiteral("отклонён; наличие в запросе не подтверждено")) +
                        QStringLiteral("; применение UID не подтверждено");
    l << QStringLiteral("Последствие: ") + diagnosticText(consequence);
    return l.join(QLatin1Char('\n'));
}

// Only server rejections have a one-line form; a finding of another kind falls back to its full
// text of several lines. The caller must measure the result and not assume one line. A missing
// table prints as "unknown", a missing UID as the placeholder of objectUid.
QString DiagnosticFinding::toShortFormat() const {
    if (problem != DiagnosticProblem::serverRejected) return toReadableFormat();
    return identifier(table ? *table : QStringLiteral("unknown")) + QStringLiteral(" / UID: ") +
            objectUid(uid ? *uid : QString()) + QStringLiteral(" / ") +
            diagnosticText(rejectionReason.value_or(DiagnosticRejectionReason::unknown)) + QStringLiteral(" / ") +
            (sentInRequest.value_or(false) ? QStringLiteral("отправлен → отклонён")
                                           : QStringLiteral("запрос UID не подтверждён"));
}

// Gives one line such as "HTTP #7/2: GET", then host and path, "0,350 с" and the status, where 7
// is the request id and 2 the attempt. The member host hides the filter function of the same name,
// which is why the filter is called with its namespace.
QString DiagnosticHttpAttempt::toReadableFormat() const {
    QString s = QStringLiteral("HTTP #") + QString::number(requestId) + QLatin1Char('/') + QString::number(attempt) +
            QStringLiteral(": ") + identifier(method) + QLatin1Char(' ') + diagnostic_text::host(host) +
            diagnostic_text::endpoint(path) + QStringLiteral(" · ") + seconds(elapsed) + QStringLiteral(" с · ");
    s += statusCode ? QStringLiteral("статус ") + QString::number(*statusCode) : QStringLiteral("ответ не получен");
    if (responseType) s += QStringLiteral(" · ") + identifier(*responseType);
    if (contentType) s += QStringLiteral(" · ") + *contentType;
    if (apiCode) s += QStringLiteral(" · API ") + QString::number(*apiCode);
    return s;
}

// Reduces a header to a short closed list, so free text from a server does not get into the
// report. "Application/JSON; charset=utf-8" becomes "application/json"; an unlisted type becomes
// "other". None means the header was missing or empty.
std::optional<QString> DiagnosticHttpAttempt::contentTypeOf(const std::optional<QString> &header) {
    if (!header || header->isEmpty()) return std::nullopt;
    const QString type = header->section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    static const QStringList known{QStringLiteral("application/json"), QStringLiteral("text/html"),
                                   QStringLiteral("text/plain"),       QStringLiteral("application/octet-stream"),
                                   QStringLiteral("application/gzip"), QStringLiteral("image/png"),
                                   QStringLiteral("image/jpeg")};
    return known.contains(type) ? type : QStringLiteral("other");
}

// Reads error_code only from a body that was decoded to a map; a list or plain text has no code. A
// missing key gives an invalid variant and ends in the default branch, as does a code sent as a
// string such as "15".
std::optional<int> DiagnosticHttpAttempt::apiCodeOf(const QVariant &body) {
    if (body.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariant code = body.toMap().value(QStringLiteral("error_code"));
    switch (code.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return code.toInt();
    case QMetaType::Double: {
        const double d = code.toDouble();
        // Only whole numbers count as a code: 12.0 gives 12, while 12.5 gives none instead of
        // being rounded.
        if (d == double(qint64(d))) return int(d); // JSON numbers decoded as doubles
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

// Spans two lines: label, time and the optional counts first, then the name in brackets. With 20
// of 25 records it reads "… — 1,500 с / 20 … из 25 входящих". The label and unit pass through
// codeLabel because identifier would refuse Cyrillic text.
QString DiagnosticTimingStep::toReadableFormat() const {
    QString s = codeLabel(label) + QStringLiteral(" — ") + seconds(elapsed) + QStringLiteral(" с");
    if (count) s += QStringLiteral(" / ") + QString::number(*count) + QLatin1Char(' ') + codeLabel(countUnit);
    if (inputCount) s += QStringLiteral(" из ") + QString::number(*inputCount) + QStringLiteral(" входящих");
    if (table) s += QStringLiteral(" / ") + identifier(*table);
    s += QStringLiteral("\n[") + identifier(name) + QLatin1Char(']');
    return s;
}

// The SQL template is added only here. The report's bounded text calls toReadableFormat for its
// steps, so SQL stays in the local details.
QString DiagnosticTimingStep::toLocalDetails() const {
    QString s = toReadableFormat();
    if (sqlTemplate) s += QStringLiteral("\nSQL-шаблон: ") + *sqlTemplate;
    return s;
}

QString DiagnosticDeviceInfo::toReadableFormat() const {
    return QStringLiteral("Приложение: ") + metadata(appVersion) + QStringLiteral(" · устройство: ") +
            metadata(deviceModel) + QStringLiteral(" · ОС: ") + metadata(osVersion);
}

// ---- the report ----------------------------------------------------------------------------

DiagnosticReport::DiagnosticReport(DiagnosticOperation operation, std::optional<QDateTime> occurred)
    : id(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      occurredAt(occurred ? occurred->toUTC() : Clock::instance().nowUtc()), operation(operation) {}

// Runs a recording step so that its exception does not reach the code being observed. The failure
// leaves only the incomplete mark, which prints a line in the head; whatever the action had stored
// before it threw remains in the report.
void DiagnosticReport::observe(const std::function<void()> &action) {
    try {
        action();
    } catch (...) {
        incomplete = true;
    }
}

// Accepts only a variant that holds a QString in the 8-4-4-4-12 hexadecimal form, without braces
// and in either case, and returns it unchanged. A QUuid or a byte array gives none even if it
// represents a valid UUID. The constructor creates the id without braces, which is what lets the
// "ID: " line pass this check.
std::optional<QString> DiagnosticReport::safeUid(const QVariant &value) {
    static const QRegularExpression rx(
            QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\z"));
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    const QString s = value.toString();
    if (!rx.match(s).hasMatch()) return std::nullopt;
    return s;
}

// Needs all three: request work, a request id and that id among the recovered ones. A finding
// without an id therefore never counts as recovered, even if its request later succeeded.
bool DiagnosticReport::isRecoveredHttpFinding(const DiagnosticFinding &f) const {
    return f.work == DiagnosticWork::request && f.httpRequestId && recoveredRequestIds.contains(*f.httpRequestId);
}

namespace {

// An exception_ptr reveals its type only when rethrown, so the handlers do the sorting. Transport
// errors of several types are mapped to one set of kinds; none means the error is not a transport
// error, and classifyDiagnosticError then goes on to its other types. The returns after the inner
// switches catch values outside the named enumerators.
std::optional<DiagnosticHttpErrorKind> httpKindOf(std::exception_ptr error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const HttpRequestError &e) {
        switch (e.httpKind()) {
        case HttpErrorKind::ConnectionTimeout: return DiagnosticHttpErrorKind::connectionTimeout;
        case HttpErrorKind::SendTimeout: return DiagnosticHttpErrorKind::sendTimeout;
        case HttpErrorKind::ReceiveTimeout: return DiagnosticHttpErrorKind::receiveTimeout;
        case HttpErrorKind::BadCertificate: return DiagnosticHttpErrorKind::badCertificate;
        case HttpErrorKind::BadResponse: return DiagnosticHttpErrorKind::badResponse;
        case HttpErrorKind::Cancel: return DiagnosticHttpErrorKind::cancel;
        case HttpErrorKind::ConnectionError: return DiagnosticHttpErrorKind::connectionError;
        case HttpErrorKind::Unknown: return DiagnosticHttpErrorKind::unknown;
        }
        return DiagnosticHttpErrorKind::unknown;
    } catch (const NetworkError &e) {
        switch (e.kind()) {
        case NetworkError::Kind::ConnectTimeout: return DiagnosticHttpErrorKind::connectionTimeout;
        case NetworkError::Kind::ConnectionRefused: return DiagnosticHttpErrorKind::connectionError;
        case NetworkError::Kind::SendTimeout: return DiagnosticHttpErrorKind::sendTimeout;
        case NetworkError::Kind::ReceiveTimeout: return DiagnosticHttpErrorKind::receiveTimeout;
        case NetworkError::Kind::Cancelled: return DiagnosticHttpErrorKind::cancel;
        case NetworkError::Kind::BadCertificate: return DiagnosticHttpErrorKind::badCertificate;
        case NetworkError::Kind::Unknown: return DiagnosticHttpErrorKind::unknown;
        }
        return DiagnosticHttpErrorKind::unknown;
    } catch (const HttpError &) {
        return DiagnosticHttpErrorKind::badResponse;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

// Transport kinds are decided first and finally: a cancelled request or a bad certificate ends as
// unknown here without reaching the handlers below. Send and receive timeouts share
// responseTimeout, while a timeout of the connection itself keeps its own problem.
DiagnosticProblem classifyDiagnosticError(std::exception_ptr error) {
    if (!error) return DiagnosticProblem::unknown;
    if (const auto kind = httpKindOf(error)) {
        switch (*kind) {
        case DiagnosticHttpErrorKind::connectionTimeout: return DiagnosticProblem::connectionTimeout;
        case DiagnosticHttpErrorKind::connectionError: return DiagnosticProblem::connectionError;
        case DiagnosticHttpErrorKind::sendTimeout:
        case DiagnosticHttpErrorKind::receiveTimeout: return DiagnosticProblem::responseTimeout;
        case DiagnosticHttpErrorKind::badResponse: return DiagnosticProblem::httpRejected;
        default: return DiagnosticProblem::unknown;
        }
    }
    // Errors without a transport kind are sorted by type. For JSON, a value of the wrong type is
    // invalidType and unparsable text is invalidResponse; other nlohmann errors, such as
    // out_of_range for a missing key, end as unknown.
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseError &) {
        return DiagnosticProblem::database;
    } catch (const nlohmann::json::type_error &) {
        return DiagnosticProblem::invalidType;
    } catch (const std::bad_cast &) {
        // std::bad_any_cast derives from std::bad_cast, so a failed std::any_cast lands here too.
        return DiagnosticProblem::invalidType;
    } catch (const std::bad_variant_access &) {
        return DiagnosticProblem::invalidType;
    } catch (const FormatError &) {
        return DiagnosticProblem::invalidResponse;
    } catch (const nlohmann::json::parse_error &) {
        return DiagnosticProblem::invalidResponse;
    } catch (...) {
        return DiagnosticProblem::unknown;
    }
}

// Takes from a response the parts a finding needs. The body is kept decoded because apiCodeOf and
// the structure name in recordError both depend on its variant type.
DiagnosticResponseInfo diagnosticResponseInfo(const HttpResponse &response) {
    DiagnosticResponseInfo info;
    info.statusCode = response.statusCode;
    const QString type = response.header(QStringLiteral("content-type"));
    if (!type.isEmpty()) info.contentTypeHeader = type;
    info.hasBody = !response.body.isEmpty();
    if (info.hasBody) {
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(response.body, &err);
        // An object becomes a QVariantMap and an array a QVariantList. If parsing fails the body
        // is kept as text, so an HTML error page is later reported as "String".
        if (err.error == QJsonParseError::NoError) info.body = doc.toVariant();
        else info.body = QString::fromUtf8(response.body);
    }
    // Without a request the path, method and request id stay at their defaults, and the finding
    // cannot be tied to its HTTP attempts through this info.
    if (response.request) {
        info.path = response.request->path();
        info.method = response.request->method;
        info.requestId = response.request->extras.value(QString::fromLatin1(kExtraDiagnosticRequestId));
    }
    return info;
}

// The record counts in milliseconds and the report in microseconds: 350 ms becomes 350 000 and
// prints as 0,350. The braces fill the attempt by position, so this list must follow the field
// order of DiagnosticHttpAttempt.
void DiagnosticReport::addHttpAttempt(const HttpAttemptRecord &a) {
    observe([&] {
        httpAttempts.push_back({a.requestId, a.attempt, a.method, a.host, a.path, Micros(a.durationMs * 1000), a.status,
                                a.responseType, a.contentType, a.apiCode});
    });
}

// There is no exception to classify here, so the problem, work and consequence are fixed. The
// request id is what later selects this request's attempts for the readable text.
void DiagnosticReport::addHttpRejection(const HttpRejectionRecord &r) {
    observe([&] {
        DiagnosticFinding f;
        f.site = r.site;
        f.problem = DiagnosticProblem::httpRejected;
        f.consequence = DiagnosticConsequence::requestNotCompleted;
        f.httpStatus = r.status;
        f.apiCode = r.apiCode;
        f.work = DiagnosticWork::request;
        f.path = r.endpoint;
        f.method = r.method;
        f.responseType = r.responseType;
        f.httpRequestId = r.requestId;
        f.contentType = r.contentType;
        findings.push_back(std::move(f));
    });
}

// Puts the failure record into options and takes the common path of recordError.
// make_exception_ptr copies the error as a plain HttpRequestError, which is enough for the
// handlers that look for that type. If the record has no response, recordError falls back to the
// one in the error.
void DiagnosticReport::recordHttpFailure(const HttpRequestError &error, const HttpFailureRecord &failure) {
    RecordErrorOptions o;
    o.work = DiagnosticWork::request;
    o.consequence = DiagnosticConsequence::requestNotCompleted;
    o.httpRequestId = failure.requestId;
    o.responseType = failure.responseType;
    if (failure.response) o.response = diagnosticResponseInfo(*failure.response);
    recordError(std::make_exception_ptr(error), failure.site, o);
}

// Turns an exception and its context into one finding. The options are copied first because the
// response may be filled in from the error. A null error is allowed and gives a finding with the
// unknown problem.
void DiagnosticReport::recordError(std::exception_ptr error, const QString &site, const RecordErrorOptions &given) {
    RecordErrorOptions o = given;
    // A transport error brings its own response and request when the caller gave none.
    try {
        if (error) std::rethrow_exception(error);
    } catch (const HttpRequestError &e) {
        if (!o.response) {
            if (e.response()) {
                o.response = diagnosticResponseInfo(*e.response());
            } else if (e.request()) {
                DiagnosticResponseInfo info;
                info.path = e.request()->path();
                info.method = e.request()->method;
                // Only the request is known, so path and method are kept but no answer is claimed.
                // Without this flag the code below would report a "Null" response for an answer
                // that never came.
                info.arrived = false;
                o.response = info;
            }
        }
    } catch (...) {}
    observe([&] {
        DiagnosticFinding f;
        f.site = site;
        f.problem = classifyDiagnosticError(error);
        f.consequence = o.consequence;
        f.table = o.table;
        f.field = o.field;
        f.expectedType = o.expectedType;
        f.actualType = o.actualType;
        f.work = o.work;
        // A uid that is not a UUID text is dropped here, so the finding has no UID line at all
        // instead of one with a placeholder.
        f.uid = safeUid(o.uid);
        f.httpErrorKind = httpKindOf(error);
        if (const auto &r = o.response) {
            f.httpStatus = r->statusCode;
            f.apiCode = DiagnosticHttpAttempt::apiCodeOf(r->body);
            f.path = r->path;
            f.method = r->method;
            f.contentType = DiagnosticHttpAttempt::contentTypeOf(r->contentTypeHeader);
        }
        // The caller's name for the structure wins. Otherwise it is derived from the body, and
        // only if an answer arrived: [1,2] gives "List", an object "Map", unparsed text "String"
        // and an empty body "Null".
        if (o.responseType) {
            f.responseType = o.responseType;
        } else if (const auto &r = o.response; r && r->arrived) {
            if (!r->hasBody || r->body.isNull()) f.responseType = QStringLiteral("Null");
            else if (r->body.typeId() == QMetaType::QVariantMap) f.responseType = QStringLiteral("Map");
            else if (r->body.typeId() == QMetaType::QVariantList) f.responseType = QStringLiteral("List");
            else if (r->body.typeId() == QMetaType::QString) f.responseType = QStringLiteral("String");
            else f.responseType = QStringLiteral("other");
        }
        try {
            if (error) std::rethrow_exception(error);
        } catch (const sqlite::SqliteError &e) {
            // These are extended SQLite result codes, which carry the primary code 19 in their low
            // byte. 2067 is a UNIQUE violation, 1555 a PRIMARY KEY violation, shown as UNIQUE too,
            // and 1299 a NOT NULL violation. A plain 19 is stored without a constraint name.
            f.sqliteCode = e.code();
            if (e.code() == 2067 || e.code() == 1555) f.sqliteConstraint = QStringLiteral("UNIQUE");
            else if (e.code() == 1299) f.sqliteConstraint = QStringLiteral("NOT_NULL");
        } catch (...) {}
        // An id given by the caller takes precedence over the one carried by the request. An id of
        // another variant type is ignored, since it could not be matched with the integer ids of
        // the attempts.
        if (o.httpRequestId) {
            f.httpRequestId = o.httpRequestId;
        } else if (o.response &&
                   (o.response->requestId.typeId() == QMetaType::Int ||
                    o.response->requestId.typeId() == QMetaType::LongLong)) {
            f.httpRequestId = o.response->requestId.toInt();
        }
        findings.push_back(std::move(f));

        // The first stack trace that yields a position fills the list, and later errors leave it
        // alone. The finding is already stored at this point, so a failure in the scan costs only
        // the locations.
        if (o.stackTrace && codeLocations.isEmpty()) {
            // Source positions inside the application's own code: src/... or packages/... with
            // the file's line and column. The folder must begin the path: /usr/src/... or
            // a library's own src/ inside a longer path is not ours.
            static const QRegularExpression rx(QStringLiteral(
                    "(?<![A-Za-z0-9_./-])(?:src|packages)/[A-Za-z0-9_./-]+\\.(?:cpp|h|hpp):\\d+:\\d+"));
            // Line and column are both required: src/a.cpp:12:5 is taken, src/a.cpp:12 is not. At
            // most five positions are kept, in the order of the trace.
            auto it = rx.globalMatch(*o.stackTrace);
            while (it.hasNext() && codeLocations.size() < 5) codeLocations << it.next().captured(0);
        }
    });
}

// Starts the lookup and returns without waiting; the result is written into the report when it
// arrives, so a text made earlier lacks it. The report must be owned by a shared_ptr, because
// otherwise weak_from_this is empty and the answer is dropped.
void DiagnosticReport::captureDeviceInfo() {
    std::weak_ptr<DiagnosticReport> weak = weak_from_this();
    // The pointer is a parameter, not a capture: the temporary lambda is destroyed at the end of
    // this statement, while parameters live on in the coroutine frame.
    [](std::weak_ptr<DiagnosticReport> weak) -> QCoro::Task<> {
        try {
            auto info = co_await ErrorInspector::captureDiagnosticDeviceInfoWithin(5000);
            if (!info) co_return;
            // Locked only after the wait, so a pending lookup does not keep a finished report
            // alive.
            if (auto self = weak.lock()) self->deviceInfo = *info;
        } catch (...) {}
    }(weak);
}

// ---- readable text ---------------------------------------------------------------------------

namespace {

QString headline(DiagnosticOutcome outcome, DiagnosticOperation operation) {
    QString mark, suffix;
    switch (outcome) {
    case DiagnosticOutcome::error:
        mark = QStringLiteral("❌ ");
        suffix = QStringLiteral(": ошибка");
        break;
    case DiagnosticOutcome::partial:
        mark = QStringLiteral("⚠️ ");
        suffix = QStringLiteral(": частичный результат");
        break;
    case DiagnosticOutcome::recovered:
        mark = QStringLiteral("🔁 ");
        suffix = QStringLiteral(": восстановлено после ошибки");
        break;
    case DiagnosticOutcome::slowLocal:
        mark = QStringLiteral("⚠️ ");
        suffix = QStringLiteral(": долгая локальная работа");
        break;
    }
    return mark + diagnosticText(operation) + suffix;
}

// The conversion to UTC must come first, since the Z is appended as plain text: 12:00 at +03:00
// prints as 09:00:00.000Z.
QString isoUtc(const QDateTime &t) {
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

} // namespace

// Builds a head, then adds further findings, code positions, attempts and, for slowLocal, the
// timings. Each section takes room from those after it, so changing the order changes what a long
// report loses. Without an outcome the result is a null string.
QString DiagnosticReport::toReadableFormat() const {
    if (!outcome) return {};
    QStringList head;
    head << headline(*outcome, operation);
    head << QStringLiteral("ID: ") + objectUid(id);
    head << QStringLiteral("Событие: ") + isoUtc(occurredAt);
    head << QStringLiteral("Источник: ") + diagnosticText(source);
    if (diagnosticTraceId) head << QStringLiteral("Trace: ") + identifier(*diagnosticTraceId);
    if (userUid) head << QStringLiteral("Пользователь UID: ") + objectUid(*userUid);
    if (!passes.isEmpty()) {
        QStringList p;
        for (const auto &x : passes) p << identifier(x);
        head << QStringLiteral("Проходы: ") + p.join(QStringLiteral(" → "));
    }
    if (!appliedResponses.isEmpty()) {
        QStringList p;
        for (const auto &x : appliedResponses) p << identifier(x);
        head << QStringLiteral("Локально применены ответы: ") + p.join(QStringLiteral(", "));
    }
    // Only the first finding is printed in full as part of the head, so the order in which errors
    // are recorded decides which one leads the report.
    if (!findings.empty()) head << findings.front().toReadableFormat();
    head << QStringLiteral("Локально: ") + measurement(localElapsed) + QStringLiteral(" · сеть: ") +
                    measurement(networkElapsed) + QStringLiteral(" · всего: ") + measurement(totalElapsed);
    if (passCount > 0) head << QStringLiteral("Проходов синхронизации: ") + QString::number(passCount);
    if (!httpAttempts.empty()) head << QStringLiteral("HTTP-попыток: ") + QString::number(httpAttempts.size());
    // An unset pushTokenReceived reads the same as false: the token was not received.
    if (pushProvider)
        head << QStringLiteral("Push: ") + identifier(*pushProvider) + QStringLiteral(" · токен ") +
                        (pushTokenReceived.value_or(false) ? QStringLiteral("получен") : QStringLiteral("не получен"));
    if (queueWait) head << QStringLiteral("Ожидание очереди: ") + measurement(queueWait);
    if (rejectedObjectCount > 0) head << QStringLiteral("Отклонено объектов: ") + QString::number(rejectedObjectCount);
    if (incomplete) head << QStringLiteral("Диагностика неполная: часть сведений недоступна");
    head << deviceInfo.toReadableFormat();

    QString buffer = head.join(QLatin1Char('\n'));
    // The head has a budget too: a report whose head alone would pass the limit (a long list of
    // passes, say) is cut at a line break, so the outbox never refuses a report for its length.
    // The headline and the "ID: " line always survive.
    if (buffer.size() > kLimit) {
        // The two units left free are exactly the line break and the ellipsis added below, so the
        // head ends at kLimit at most.
        buffer.truncate(kLimit - 2);
        // Going back to the last line break removes the partly cut line, and with it a surrogate
        // pair that the truncation may have split.
        const int cut = buffer.lastIndexOf(QLatin1Char('\n'));
        if (cut > 0) buffer.truncate(cut);
        buffer += QStringLiteral("\n…");
    }

    // Further findings, short form, while they leave room for the closing lines.
    int shown = findings.empty() ? 0 : 1;
    // Index 0 is already in the head, so at most nine more make ten in all.
    for (size_t i = 1; i < findings.size() && i <= 9; ++i) {
        const QString s = findings[i].toShortFormat();
        // The 1 is the line break, and 160 units are held back: after each added finding at least
        // that much is free for the "Показано" line. Stopping at the first one that does not fit,
        // without trying shorter ones, keeps the shown findings an unbroken run from the start.
        if (buffer.size() + 1 + s.size() + 160 > kLimit) break;
        buffer += QLatin1Char('\n') + s;
        ++shown;
    }
    // Printed only if something was left out: of 25 findings with ten shown it says 10 of 25.
    if (size_t(shown) < findings.size())
        appendWithinLimit(buffer,
                          QStringLiteral("Показано ") + QString::number(shown) + QStringLiteral(" из ") +
                                  QString::number(findings.size()) +
                                  QStringLiteral(" проблем; полный безопасный список локально по ID."));
    // The block of code positions goes in whole or not at all.
    if (!codeLocations.isEmpty())
        appendWithinLimit(buffer, QStringLiteral("Код:\n") + codeLocations.join(QLatin1Char('\n')));

    // Attempts are printed only for requests that a finding points to. With 40 attempts and one
    // finding for request 7, the head counts 40 but only the attempts of request 7 are listed, six
    // at most.
    QSet<int> pointed;
    for (const auto &f : findings)
        if (f.httpRequestId) pointed.insert(*f.httpRequestId);
    int attemptsShown = 0;
    for (const auto &a : httpAttempts) {
        if (attemptsShown >= 6) break;
        if (!pointed.contains(a.requestId)) continue;
        const QString s = a.toReadableFormat();
        // No reserve is held back here, so attempts may use up the room of the timing lines that
        // follow.
        if (buffer.size() + 1 + s.size() > kLimit) break;
        buffer += QLatin1Char('\n') + s;
        ++attemptsShown;
    }

    // Explains where slow local time went. Take "apply" steps of 3, 2, 1 and 0,5 s and a local
    // total of 8 s: the group sums to 6,5 s, the three largest are shown with 6 s, 0,5 s remains
    // in the group and 1,5 s goes to the other groups.
    if (*outcome == DiagnosticOutcome::slowLocal) {
        std::vector<std::pair<QString, Micros>> groups; // in order of first occurrence
        for (const auto &s : timingSteps) {
            if (s.elapsed <= Micros(0)) continue;
            auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == s.group; });
            if (it == groups.end()) groups.emplace_back(s.group, s.elapsed);
            else it->second += s.elapsed;
        }
        if (!groups.empty()) {
            // The stable sort lets the group that occurred first win when two sums are equal.
            std::stable_sort(groups.begin(), groups.end(),
                             [](const auto &a, const auto &b) { return a.second > b.second; });
            const auto &[mainGroup, mainSum] = groups.front();
            appendWithinLimit(buffer,
                              QStringLiteral("Основная группа: ") + timingGroupLabel(mainGroup) +
                                      QStringLiteral(" — ") + seconds(mainSum) + QStringLiteral(" с"));
            // Pointers into timingSteps avoid copying the steps; they hold because this const
            // method does not change that vector.
            std::vector<const DiagnosticTimingStep *> steps;
            for (const auto &s : timingSteps)
                if (s.group == mainGroup && s.elapsed > Micros(0)) steps.push_back(&s);
            std::stable_sort(steps.begin(), steps.end(), [](auto *a, auto *b) { return a->elapsed > b->elapsed; });
            int appended = 0;
            Micros shownSum{0};
            for (size_t i = 0; i < steps.size() && i < 3; ++i) {
                const QString s = steps[i]->toReadableFormat();
                // Reserves room for the summary lines below, as with the findings. shownSum grows
                // only for steps really printed, so the remainder also covers those that did not
                // fit.
                if (buffer.size() + 1 + s.size() + 160 > kLimit) break;
                buffer += QLatin1Char('\n') + s;
                shownSum += steps[i]->elapsed;
                ++appended;
            }
            appendWithinLimit(buffer,
                              QStringLiteral("Самые дорогие операции: показано ") + QString::number(appended) +
                                      QStringLiteral(" из ") + QString::number(steps.size()) + QLatin1Char('.'));
            if (mainSum - shownSum > Micros(0))
                appendWithinLimit(buffer,
                                  QStringLiteral("Остальные операции группы: ") + seconds(mainSum - shownSum) +
                                          QStringLiteral(" с"));
            // Without a measured local time the difference is zero and the line is omitted. It is
            // also omitted when the steps add up to more than the measured time, so a negative
            // remainder is not printed.
            const Micros local = localElapsed.value_or(mainSum);
            if (local - mainSum > Micros(0))
                appendWithinLimit(
                        buffer, QStringLiteral("Остальные группы: ") + seconds(local - mainSum) + QStringLiteral(" с"));
        }
    }
    return buffer;
}

// Hands out the details piece by piece, and a false from fn ends the walk at once, which lets a
// caller stop at its own size limit. A piece may contain line breaks: the first is the entire
// readable text, and it is empty for a report without an outcome.
void DiagnosticReport::forEachLocalDetailLine(const std::function<bool(const QString &)> &fn) const {
    if (!fn(toReadableFormat())) return;
    if (!fn(QStringLiteral("Все диагностические факты:"))) return;
    for (const auto &f : findings)
        if (!fn(f.toReadableFormat())) return;
    if (!fn(QStringLiteral("Все локальные замеры:"))) return;
    for (const auto &s : timingSteps)
        if (!fn(s.toLocalDetails())) return;
    if (!fn(QStringLiteral("Все HTTP-попытки:"))) return;
    for (const auto &a : httpAttempts)
        if (!fn(a.toReadableFormat())) return;
}

// Collects the whole walk in memory; the callback returns true each time, so nothing is cut off.
QStringList DiagnosticReport::localDetailLines() const {
    QStringList out;
    forEachLocalDetailLine([&](const QString &l) {
        out << l;
        return true;
    });
    return out;
}

} // namespace vel
