/*
 * Pins the text and fields that a DiagnosticReport yields, from the small value filters up to the
 * whole readable message. Tests fill a report by hand or through recordError, then compare the
 * rendered Russian strings, so wording, line order and the decimal comma are all part of the
 * contract. The readable text needs an outcome, which finishedReport sets, and stays within 2500
 * characters by leaving out findings or cutting. The local detail lines are the longer view of the
 * same report, with findings, timings and HTTP attempts under their own headings.
 */
#include "core/errors/errors.h"
#include "core/utils/diagnostics/diagnostic_outbox.h"
#include "core/utils/diagnostics/diagnostic_report.h"
#include "sqlite/sqlite_error.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vel;
namespace dt = vel::diagnostic_text;

namespace report_text_test {
namespace {

const QString kUid = QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301");

std::shared_ptr<DiagnosticReport> finishedReport(DiagnosticOutcome outcome = DiagnosticOutcome::error) {
    // The fixed UTC moment makes the event line predictable: it renders as
    // 2025-03-07T11:05:09.123Z.
    auto r = DiagnosticReport::create(DiagnosticOperation::sync,
                                      QDateTime(QDate(2025, 3, 7), QTime(11, 5, 9, 123), Qt::UTC));
    r->outcome = outcome;
    return r;
}

// The uid and the sent flag are left to the caller because they select the wording: a null uid
// gives the hidden-UID text, and sent decides whether the request is described as confirmed for
// that object.
DiagnosticFinding rejected(const QString &table, std::optional<QString> uid, bool sent) {
    DiagnosticFinding f;
    f.site = QStringLiteral("SyncLogger.recordPutAllFailures");
    f.problem = DiagnosticProblem::serverRejected;
    f.consequence = DiagnosticConsequence::rejectedByServer;
    f.table = table;
    f.uid = uid;
    f.rejectionReason = DiagnosticRejectionReason::accessDenied;
    f.sentInRequest = sent;
    return f;
}

} // namespace

TEST(DiagnosticText, Filters) {
    // Microseconds are rounded to three decimals, not cut: 1234567 is 1.234567 s and gives 1,235.
    EXPECT_EQ(dt::seconds(Micros(1234567)), QStringLiteral("1,235"));
    EXPECT_EQ(dt::seconds(Micros(0)), QStringLiteral("0,000"));
    EXPECT_EQ(dt::measurement(std::nullopt), QStringLiteral("не измерено"));
    // The limit is 120 characters. A longer value is replaced as a whole by the "not determined"
    // text instead of being shortened, so no part of it shows.
    EXPECT_EQ(dt::identifier(QString(121, QLatin1Char('a'))), QStringLiteral("не определено"));
    EXPECT_EQ(dt::identifier(QString(120, QLatin1Char('a'))), QString(120, QLatin1Char('a')));
    EXPECT_EQ(dt::identifier(QStringLiteral("9abc")), QStringLiteral("не определено"));
    EXPECT_EQ(dt::identifier(QStringLiteral("a b")), QStringLiteral("не определено"));
    EXPECT_EQ(dt::identifier(QStringLiteral("Tasks")), QStringLiteral("Tasks"));
    // In Perl-style patterns a plain $ also matches just before a final line break. This case and
    // the next two make sure that a value with such a trailing break is refused as well.
    EXPECT_EQ(dt::identifier(QStringLiteral("Tasks\n")), QStringLiteral("не определено"));
    EXPECT_EQ(dt::host(QStringLiteral("sync.example.com\n")), QStringLiteral("не определено"));
    EXPECT_EQ(dt::endpoint(QStringLiteral("/ver2/api.ashx\n")), QStringLiteral("не определено"));
    EXPECT_EQ(dt::identifier(QStringLiteral("_a.b:c[0]-d")), QStringLiteral("_a.b:c[0]-d"));
    EXPECT_EQ(dt::endpoint(QStringLiteral("/ver2/api.ashx")), QStringLiteral("/ver2/api.ashx"));
    // A path with a query string is refused entirely; the part before the question mark is not
    // kept.
    EXPECT_EQ(dt::endpoint(QStringLiteral("/ver2/api.ashx?action=PutAll")), QStringLiteral("не определено"));
    EXPECT_EQ(dt::host(QStringLiteral("sync.example.com:443")), QStringLiteral("sync.example.com:443"));
    EXPECT_EQ(dt::host(QStringLiteral("user@host")), QStringLiteral("не определено"));
    EXPECT_EQ(dt::objectUid(QStringLiteral("abc")), QStringLiteral("некорректный UID скрыт"));
    // Carriage return and line feed are each replaced by one space, so the pair leaves two and the
    // label stays on one line.
    EXPECT_EQ(dt::codeLabel(QStringLiteral("a\r\nb")), QStringLiteral("a  b"));
    EXPECT_EQ(dt::timingGroupLabel(QStringLiteral("sqlWrite")), QStringLiteral("Ожидание записи SQLite"));
    // A group without a known label is shown under its own name.
    EXPECT_EQ(dt::timingGroupLabel(QStringLiteral("custom")), QStringLiteral("custom"));
}

TEST(DiagnosticReportTest, SafeUidAndContentTypesAndApiCodes) {
    EXPECT_EQ(DiagnosticReport::safeUid(kUid), kUid);
    // The uid must match from end to end: one trailing space or line break is enough for an empty
    // result, and nothing is trimmed first. Dashes are required too, and a value that is not text
    // gives no uid.
    EXPECT_FALSE(DiagnosticReport::safeUid(kUid + QLatin1Char(' ')));
    EXPECT_FALSE(DiagnosticReport::safeUid(kUid + QLatin1Char('\n')));
    EXPECT_TRUE(DiagnosticOutbox::isValidUuid(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301")));
    EXPECT_FALSE(DiagnosticOutbox::isValidUuid(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301\n")));
    EXPECT_FALSE(DiagnosticReport::safeUid(QStringLiteral("3F2504E04F8941D39A0C0305E82C3301")));
    EXPECT_FALSE(DiagnosticReport::safeUid(QVariant(42)));
    EXPECT_FALSE(DiagnosticReport::safeUid(QVariant()));

    // Parameters after the semicolon are dropped and the case is lowered before the type is
    // compared. A type that is not recognised becomes "other", while a missing header stays empty,
    // so the two remain distinguishable.
    EXPECT_EQ(DiagnosticHttpAttempt::contentTypeOf(QStringLiteral("Application/JSON; charset=utf-8")),
              QStringLiteral("application/json"));
    EXPECT_EQ(DiagnosticHttpAttempt::contentTypeOf(QStringLiteral("application/xml")), QStringLiteral("other"));
    EXPECT_FALSE(DiagnosticHttpAttempt::contentTypeOf(std::nullopt));

    // The text "25" is not converted: the code has to arrive as a number to be taken.
    EXPECT_FALSE(DiagnosticHttpAttempt::apiCodeOf(QVariantMap{{QStringLiteral("error_code"), QStringLiteral("25")}}));
    EXPECT_EQ(DiagnosticHttpAttempt::apiCodeOf(QVariantMap{{QStringLiteral("error_code"), 25}}), 25);
}

TEST(DiagnosticReportTest, RecordErrorClassifiesAndKeepsTheFirstCodeLocations) {
    auto r = finishedReport();
    // Returns a copy of the newest finding. A reference would not do, since the next recordError
    // may grow the vector and move its elements.
    const auto problemOf = [&](std::exception_ptr e) {
        r->recordError(e, QStringLiteral("Site.x"));
        return r->findings.back();
    };
    EXPECT_EQ(problemOf(std::make_exception_ptr(NetworkError(NetworkError::Kind::SendTimeout, "t"))).problem,
              DiagnosticProblem::responseTimeout);
    EXPECT_EQ(problemOf(std::make_exception_ptr(NetworkError(NetworkError::Kind::ReceiveTimeout, "t"))).problem,
              DiagnosticProblem::responseTimeout);
    // A cancelled request is no timeout, so it must not fall into the same class as the two kinds
    // above.
    EXPECT_EQ(problemOf(std::make_exception_ptr(NetworkError(NetworkError::Kind::Cancelled, "t"))).problem,
              DiagnosticProblem::unknown);
    EXPECT_EQ(problemOf(std::make_exception_ptr(FormatError("bad"))).problem, DiagnosticProblem::invalidResponse);
    EXPECT_EQ(problemOf(std::make_exception_ptr(std::bad_cast())).problem, DiagnosticProblem::invalidType);
    // These are SQLite's extended result codes: the low byte 19 means a constraint, and the rest
    // says which one. 2067 is 8 * 256 + 19 for UNIQUE, and 1299 is 5 * 256 + 19 for NOT NULL.
    const auto unique = problemOf(std::make_exception_ptr(sqlite::SqliteError(2067, "UNIQUE constraint failed")));
    EXPECT_EQ(unique.problem, DiagnosticProblem::database);
    EXPECT_EQ(unique.sqliteConstraint, QStringLiteral("UNIQUE"));
    EXPECT_EQ(problemOf(std::make_exception_ptr(sqlite::SqliteError(1299, "NOT NULL"))).sqliteConstraint,
              QStringLiteral("NOT_NULL"));

    // A trace with no position of our own code (a system folder named src, a library's src/
    // further down a path) leaves the locations to the next trace.
    RecordErrorOptions foreign;
    // The last entry, mysrc/z.cpp, checks that src has to be a whole folder name and not the end
    // of a longer one.
    foreign.stackTrace = QStringLiteral("#0 /usr/src/linux/x.h:1:2\n#1 /opt/lib/src/y.cpp:3:4\n#2 mysrc/z.cpp:5:6");
    r->recordError(std::make_exception_ptr(std::runtime_error("x")), QStringLiteral("Site.w"), foreign);
    EXPECT_TRUE(r->codeLocations.isEmpty());

    RecordErrorOptions o;
    o.uid = kUid;
    // One line may hold several positions. The trace has six under src/, and the first five are
    // kept in order, so src/g.cpp falls away; the /usr/include entry does not take up a place.
    o.stackTrace = QStringLiteral("#0 src/a/b.cpp:10:5\n#1 /usr/include/x.h:1:1\n#2 src/c.cpp:2:3 src/d.cpp:1:1 "
                                  "src/e.cpp:1:1 src/f.cpp:1:1 src/g.cpp:1:1");
    DiagnosticResponseInfo resp;
    resp.statusCode = 500;
    resp.hasBody = true;
    // The finding's HTTP fields come from this response and not from the exception, which is a
    // plain runtime_error. The map supplies both the API code 7 and the response type "Map".
    resp.body = QVariantMap{{QStringLiteral("error_code"), 7}};
    resp.contentTypeHeader = QStringLiteral("text/html");
    resp.requestId = 3;
    o.response = resp;
    r->recordError(std::make_exception_ptr(std::runtime_error("x")), QStringLiteral("Site.y"), o);
    const auto &f = r->findings.back();
    EXPECT_EQ(f.uid, kUid);
    EXPECT_EQ(f.httpStatus, 500);
    EXPECT_EQ(f.apiCode, 7);
    EXPECT_EQ(f.responseType, QStringLiteral("Map"));
    EXPECT_EQ(f.httpRequestId, 3);
    EXPECT_EQ(r->codeLocations,
              (QStringList{"src/a/b.cpp:10:5", "src/c.cpp:2:3", "src/d.cpp:1:1", "src/e.cpp:1:1", "src/f.cpp:1:1"}));
    // The locations are already filled, so this trace must neither replace them nor add a sixth.
    o.stackTrace = QStringLiteral("src/z.cpp:1:1");
    r->recordError(std::make_exception_ptr(std::runtime_error("x")), QStringLiteral("Site.z"), o);
    EXPECT_EQ(r->codeLocations.size(), 5);
    EXPECT_FALSE(r->incomplete);

    // The exception does not leave observe; it just marks the report as incomplete. The
    // recordError calls before it did not set that mark.
    r->observe([] { throw std::runtime_error("inside"); });
    EXPECT_TRUE(r->incomplete);
}

TEST(DiagnosticReportTest, ReadableTextOfAFailedSync) {
    auto r = finishedReport();
    // No outcome has been set on this report, and such a report has no readable text at all.
    EXPECT_EQ(DiagnosticReport(DiagnosticOperation::sync).toReadableFormat(), QString());
    r->userUid = kUid;
    r->passes = {QStringLiteral("full"), QStringLiteral("small")};
    r->passCount = 2;
    // Network and total time stay unset, so the text says "not measured" for them instead of
    // showing zero.
    r->localElapsed = Micros(1234567);
    DiagnosticFinding f;
    f.site = QStringLiteral("SyncHelper.startSync");
    f.problem = DiagnosticProblem::httpRejected;
    f.consequence = DiagnosticConsequence::requestNotCompleted;
    f.work = DiagnosticWork::request;
    f.path = QStringLiteral("/ver2/api.ashx");
    f.httpStatus = 503;
    f.httpRequestId = 3;
    r->findings.push_back(f);
    // Fields are given by position: request id, attempt number, method, host, path, duration, then
    // status, response type, content type and API code. The missing status here is what renders as
    // "no answer received".
    r->httpAttempts.push_back({3, 1, QStringLiteral("POST"), QStringLiteral("sync.example.com"),
                               QStringLiteral("/ver2/api.ashx"), Micros(250000), std::nullopt, std::nullopt,
                               std::nullopt, std::nullopt});
    // 1500 microseconds is 0.0015 s, a half that rounds up to 0,002.
    r->httpAttempts.push_back({3, 2, QStringLiteral("POST"), QStringLiteral("sync.example.com"),
                               QStringLiteral("/ver2/api.ashx"), Micros(1500), 503, QStringLiteral("Map"),
                               QStringLiteral("application/json"), 12});
    // The finding names request 3, so just that request's two attempts are spelled out below. This
    // one belongs to request 4 and shows up merely in the total of 3 attempts.
    r->httpAttempts.push_back({4, 1, QStringLiteral("POST"), QStringLiteral("other.example.com"), QStringLiteral("/x"),
                               Micros(1), 200, std::nullopt, std::nullopt, std::nullopt});

    const QString id = r->id;
    EXPECT_EQ(
            r->toReadableFormat(),
            QStringLiteral("❌ Синхронизация: ошибка\n"
                           "ID: ") +
                    id +
                    QStringLiteral("\n"
                                   "Событие: 2025-03-07T11:05:09.123Z\n"
                                   "Источник: не определён\n"
                                   "Пользователь UID: ") +
                    kUid +
                    QStringLiteral(
                            "\n"
                            "Проходы: full → small\n"
                            "[SyncHelper.startSync] HTTP-запрос отклонён\n"
                            "Операция: HTTP-запрос\n"
                            "Адрес: /ver2/api.ashx\n"
                            "HTTP: 503\n"
                            "Последствие: Запрос не завершён\n"
                            "Локально: 1,235 с · сеть: не измерено · всего: не измерено\n"
                            "Проходов синхронизации: 2\n"
                            "HTTP-попыток: 3\n"
                            "Приложение: не получено · устройство: не получено · ОС: не получено\n"
                            "HTTP #3/1: POST sync.example.com/ver2/api.ashx · 0,250 с · ответ не получен\n"
                            "HTTP #3/2: POST sync.example.com/ver2/api.ashx · 0,002 с · статус 503 · Map · application/json · API 12"));
}

TEST(DiagnosticReportTest, FurtherFindingsShortFormsAndTheShownLine) {
    auto r = finishedReport(DiagnosticOutcome::partial);
    r->findings.push_back(rejected(QStringLiteral("Tasks"), kUid, true));
    // The first finding is written out in full and this one takes the one-line short form. It has
    // no uid and was not sent, so both fallback phrases appear in its line.
    r->findings.push_back(rejected(QStringLiteral("Cards"), std::nullopt, false));
    const QString text = r->toReadableFormat();
    EXPECT_TRUE(text.startsWith(
            QStringLiteral("⚠️ Синхронизация: частичный результат\n")));
    EXPECT_TRUE(
            text.endsWith(QStringLiteral("\nCards / UID: некорректный UID скрыт / сервер сообщил об отказе в доступе / "
                                         "запрос UID не подтверждён")));
    // The "shown" line appears when findings were left out; here both fit.
    EXPECT_FALSE(text.contains(QStringLiteral("Показано")));

    // Twelve findings and a head so long that none of the others fits.
    auto big = finishedReport();
    // Each name has 120 characters, so 15 of them take 1800 of the 2500 available before
    // separators. The five long fields of the first finding add 600 more, which leaves no room for
    // a second finding.
    for (int i = 0; i < 15; ++i) big->passes << QStringLiteral("p") + QString(119, QLatin1Char('a' + i % 26));
    DiagnosticFinding wide;
    wide.site = QString(120, QLatin1Char('s'));
    wide.field = QString(120, QLatin1Char('f'));
    wide.table = QString(120, QLatin1Char('t'));
    wide.expectedType = QString(120, QLatin1Char('e'));
    wide.actualType = QString(120, QLatin1Char('a'));
    for (int i = 0; i < 12; ++i) big->findings.push_back(wide);
    const QString bigText = big->toReadableFormat();
    EXPECT_TRUE(
            bigText.endsWith(QStringLiteral("\nПоказано 1 из 12 проблем; полный безопасный список локально по ID.")));
    EXPECT_LE(bigText.size(), 2500);
}

TEST(DiagnosticReportTest, AHeadOverTheLimitIsCutSoTheOutboxTakesIt) {
    auto r = finishedReport();
    // 60 names of 105 characters make 6300, so the head alone is over the limit and has to be cut.
    // The ID line stands near the top and survives, which keeps the message traceable to its
    // report.
    for (int i = 0; i < 60; ++i) r->passes << QStringLiteral("pass_") + QString(100, QLatin1Char('x'));
    const QString text = r->toReadableFormat();
    EXPECT_LE(text.size(), 2500);
    EXPECT_TRUE(text.contains(QStringLiteral("ID: ") + r->id));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n…")));
}

TEST(DiagnosticReportTest, SlowLocalBreakdownOnlyForSlowLocal) {
    auto r = finishedReport(DiagnosticOutcome::slowLocal);
    r->localElapsed = Micros(10'000'000);
    const auto step = [](QString name, QString group, qint64 us) {
        DiagnosticTimingStep s;
        s.name = name;
        s.label = name;
        s.group = group;
        s.elapsed = Micros(us);
        return s;
    };
    // sqlWrite wins with 2 + 3 + 0.5 + 0.25 = 5.75 s against 1 s for apply. Its three longest
    // steps are listed by falling time, and the fourth remains as 0,250. The other groups get 10 -
    // 5.75 = 4.25 s, taken from localElapsed, so time that no step measured is included.
    r->timingSteps = {step("a", "apply", 1'000'000),    step("b", "sqlWrite", 2'000'000),
                      step("c", "sqlWrite", 3'000'000), step("d", "sqlWrite", 500'000),
                      step("e", "sqlWrite", 250'000),   step("z", "convert", 0)};
    // Index 2 is step "c". Its record count and table are added to its line, while steps without
    // them show just the time.
    r->timingSteps[2].count = 5;
    r->timingSteps[2].table = QStringLiteral("Tasks");
    const QString text = r->toReadableFormat();
    const QString tail = text.mid(text.indexOf(QStringLiteral("Основная группа")));
    EXPECT_EQ(tail,
              QStringLiteral("Основная группа: Ожидание записи SQLite — 5,750 с\n"
                             "c — 3,000 с / 5 записей / Tasks\n[c]\n"
                             "b — 2,000 с\n[b]\n"
                             "d — 0,500 с\n[d]\n"
                             "Самые дорогие операции: показано 3 из 4.\n"
                             "Остальные операции группы: 0,250 с\n"
                             "Остальные группы: 4,250 с"));

    r->outcome = DiagnosticOutcome::partial;
    EXPECT_FALSE(r->toReadableFormat().contains(QStringLiteral("Основная группа")));
    r->outcome = DiagnosticOutcome::slowLocal;
    // With every step at zero there is no leading group to name, so the breakdown is left out even
    // for a slow local run.
    for (auto &s : r->timingSteps) s.elapsed = Micros(0);
    EXPECT_FALSE(r->toReadableFormat().contains(QStringLiteral("Основная группа")));
}

TEST(DiagnosticReportTest, LocalDetailLinesListEverything) {
    auto r = finishedReport();
    r->findings.push_back(rejected(QStringLiteral("Tasks"), kUid, true));
    DiagnosticTimingStep s;
    s.name = QStringLiteral("syncDbFromPutAll");
    s.label = QStringLiteral("Применение PutAll");
    s.sqlTemplate = QStringLiteral("UPDATE Tasks SET usn = ? WHERE uid = ?");
    r->timingSteps.push_back(s);
    const QStringList lines = r->localDetailLines();
    // Six entries come from one finding, one timing and no HTTP attempt: the last heading is
    // present although nothing follows it. An entry may itself contain line breaks, as the timing
    // at index 4 does, so entries are not the same as printed lines.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[1], QStringLiteral("Все диагностические факты:"));
    EXPECT_TRUE(lines[2].contains(
            QStringLiteral("Путь UID: подготовлен → отправлен → отклонён; применение UID не подтверждено")));
    EXPECT_EQ(lines[3], QStringLiteral("Все локальные замеры:"));
    EXPECT_EQ(
            lines[4],
            QStringLiteral(
                    "Применение PutAll — 0,000 с\n[syncDbFromPutAll]\nSQL-шаблон: UPDATE Tasks SET usn = ? WHERE uid = ?"));
    EXPECT_EQ(lines[5], QStringLiteral("Все HTTP-попытки:"));
}
} // namespace report_text_test
