/*
 * Runs the account part of a sync session: pending employee removals, invitations and role changes
 * go to the server, the VerifyUser answer goes into the local stores, and reached awards are
 * reported. The three employee steps share one shape: read the pending rows, call the server for
 * each in turn, then adjust the local row by the answer, so a row whose call throws is left as it
 * was. verifyUser writes the user, organisation and login itself, then hands the member list,
 * settings and uid to saveDataVerifyUser. Steps with their own failure handling record and report
 * an error before they drop it as skippable or raise it again as a GeneralError, while
 * async::Abandoned passes through unrecorded.
 */
#include "data/sync/session_steps/account_steps.h"

#include "core/async/abandoned.h"
#include "core/config/json_reader.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/service_helpers/db_reads.h"
#include "data/services/auth_service/auth_service.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/user_service/action_call.h"
#include "data/storages/user_storage/user_storage.h"

#include <QSet>

namespace vel {

namespace {

// Timing is optional: without a timing logger both step helpers do nothing, so the steps below
// call them without checking.
void startStep(const SyncRunDiagnostics &diag, const QString &name, const QString &label) {
    if (!diag.timing) return;
    TimingStepOptions o;
    o.label = label;
    o.group = QStringLiteral("apply");
    diag.timing->startStep(name, o);
}

void completeStep(const SyncRunDiagnostics &diag, const QString &name, std::optional<int> count = std::nullopt) {
    if (diag.timing) diag.timing->completeStep(std::optional<QString>(name), count);
}

// A missing value becomes JSON null, which keeps it distinct from an empty text, sent as "".
Json textOrNull(const std::optional<QString> &v) { return v ? Json(v->toStdString()) : Json(nullptr); }

// The failure that a step raises after its own handling.
struct StepFailure {
    std::exception_ptr error;
};

// Whether Employees holds exactly what emptying it and then writing `rows` (e-mail, name, phone,
// admin flag, invitation, uid each, in this order) would leave: one row per entry in the same order
// of rowids, with the same values (compared after the columns' own conversions, as the write would
// store them) and the columns the write leaves out at their defaults. Then that write would change
// nothing. Where that cannot be told (a repeated e-mail, a default that is not a plain number), no.
bool holdsEmployeesAsWritten(sqlite::Connection &db, const std::vector<sqlite::DbParams> &rows) {
    // These are the columns that the INSERT in saveDataVerifyUser names. A column added there must
    // be added here too, or it would be compared with its default instead of the value written.
    static const QSet<QString> written{QStringLiteral("email"),         QStringLiteral("name"),
                                       QStringLiteral("isCurrentUser"), QStringLiteral("phone"),
                                       QStringLiteral("isAdmin"),       QStringLiteral("invite"),
                                       QStringLiteral("uid_global")};
    QString others;
    sqlite::DbParams defaults;
    // Each remaining column adds one condition to the SQL and one value to the defaults, in the
    // same order, because the two are matched by position.
    for (const DbRow &column : db.query(QStringLiteral("PRAGMA table_info(Employees)"))) {
        const QString name = column.value("name").textOr();
        if (written.contains(name)) continue;
        const DbValue given = column.value("dflt_value");
        // IS matches NULL with NULL, where = would not. A double quote inside a column name is
        // doubled so that the quoted identifier stays whole.
        others += QStringLiteral(" AND \"%1\" IS ?").arg(QString(name).replace(u'"', QStringLiteral("\"\"")));
        // A column without a declared default is left NULL by the INSERT, so NULL is what it has
        // to hold.
        if (given.isNull()) {
            defaults.emplace_back();
            continue;
        }
        bool number = false;
        const qint64 value = given.textOr().toLongLong(&number);
        if (!number) return false;
        defaults.emplace_back(value);
    }
    // The loop below only looks for the expected rows, so surplus rows have to be ruled out here.
    // The fallback of -1 can equal no list size, not even that of an empty list.
    if (db.scalar(QStringLiteral("SELECT count(*) FROM Employees")).intOr(-1) != qint64(rows.size())) return false;
    QSet<QString> emails;
    const QString sql = QStringLiteral("SELECT count(*) FROM Employees WHERE rowid = ? AND email IS ? AND name IS ? "
                                       "AND isCurrentUser IS 0 AND phone IS ? AND isAdmin IS ? AND invite IS ? AND "
                                       "uid_global IS ?") +
            others;
    // An emptied table numbers its new rows from 1, so entry i must sit at rowid i + 1. If the
    // table holds rowids 1 and 3 and the list has two entries, the second is looked for at rowid
    // 2, is not found, and the answer is no.
    for (size_t i = 0; i < rows.size(); ++i) {
        const sqlite::DbParams &row = rows[i];
        const QString email = row.front().textOr();
        // INSERT OR REPLACE can let a later entry take the place of an earlier one with the same
        // e-mail, so the rows it would leave cannot be derived from the list alone.
        if (emails.contains(email)) return false;
        emails.insert(email);
        // The order follows the placeholders: rowid, the six values of the entry, then the
        // defaults. isCurrentUser is a literal 0 in the SQL and takes no parameter.
        sqlite::DbParams params{qint64(i + 1)};
        params.insert(params.end(), row.begin(), row.end());
        params.insert(params.end(), defaults.begin(), defaults.end());
        if (db.scalar(sql, params).intOr(0) != 1) return false;
    }
    return true;
}

} // namespace

// Common end of a failed step. It returns normally only for a skippable transport failure with
// quietOnSkippable set; otherwise it throws, so a caller may treat a return as permission to go on
// with the session.
void AccountSteps::handleFailure(std::exception_ptr error, const QString &tag, const QString &title,
                                 const QString &transportStep, const QString &prefix, bool quietOnSkippable) {
    // Recording and monitoring come before the quiet return, so a failure that is skipped still
    // leaves a trace.
    _ctx.record(error, tag);
    _ctx.monitorError(title, action::errorText(error), QStringLiteral("Error"));
    if (quietOnSkippable && isSkippableTransportFailure(error)) return;
    // An empty transportStep turns this extra log entry off.
    if (!transportStep.isEmpty() && isTransportFailure(error)) logTransportException(_ctx, error, transportStep);
    if (_ctx.logger) _ctx.logger->logError();
    throw GeneralError(prefix + action::errorText(error) + QLatin1Char(' '));
}

// Sends the removals queued in Employees_rem one at a time. A row leaves that table only after the
// server confirmed it, so when the second of three calls throws, the first is gone and the other
// two are still queued.
QCoro::Task<> AccountSteps::removeEmployees() {
    const auto &c = _ctx.credentials;
    const QString step = QStringLiteral("removeEmployees");
    std::exception_ptr failure;
    try {
        startStep(_ctx.diag, step, QStringLiteral("Удаление сотрудников"));
        auto reading = readRows(*_ctx.database, QStringLiteral("SELECT * FROM Employees_rem"), {});
        const DbRows removed = co_await std::move(reading);
        QStringList emails;
        for (const auto &r : removed) emails << r.value("email").textOr();
        // The step is closed here and reopened around each local delete, so the waits for the
        // server fall outside its measured time.
        completeStep(_ctx.diag, step, int(emails.size()));
        for (const auto &email : emails) {
            Json request = Json::object();
            request["str_uid_session"] = c.sessionId.toStdString();
            request["login"] = c.login.toStdString();
            request["password"] = textOrNull(c.password);
            request["email"] = email.toStdString();
            request["email_new"] = "";
            auto call = _ctx.userService->deleteEmpFromOrg(request, _ctx.diag);
            const int removed = co_await std::move(call);
            // Only the result 1 confirms a removal; with any other result the row stays queued and
            // the loop goes on to the next e-mail.
            if (removed != 1) continue;
            startStep(_ctx.diag, step, QStringLiteral("Удаление сотрудников"));
            // The e-mail is captured by value because the job runs later, off this loop, through
            // the database queue.
            auto job = _ctx.database->queue().addOffLoop([email](sqlite::Connection &db) {
                db.execute(QStringLiteral("DELETE FROM Employees_rem WHERE email = ?"), {email});
            });
            co_await std::move(job);
            completeStep(_ctx.diag, step, 1);
        }
    } catch (const async::Abandoned &) {
        // This handler must stand before the general one, which would otherwise turn an abandoned
        // run into a reported failure.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    completeStep(_ctx.diag, step);
    handleFailure(failure, QStringLiteral("SyncHelper._removeEmployees"),
                  QStringLiteral("Error with method _isolateRemoveEmployees() [SyncIsolateHelper]"),
                  QStringLiteral("isolateRemoveEmployees"),
                  QStringLiteral("Error with method _isolateRemoveEmployees() [SyncIsolateHelper] "));
}

// Sends the invitations of the employees stored with invite = -1. An accepted one leaves the local
// row unchanged here; a refused one deletes it, so the employee does not stay listed as invited.
QCoro::Task<> AccountSteps::addEmployees() {
    const auto &c = _ctx.credentials;
    const QString step = QStringLiteral("addEmployees");
    std::exception_ptr failure;
    try {
        startStep(_ctx.diag, step, QStringLiteral("Добавление сотрудников"));
        auto reading = readRows(*_ctx.database, QStringLiteral("SELECT * FROM Employees WHERE invite = -1"), {});
        const DbRows rows = co_await std::move(reading);
        completeStep(_ctx.diag, step, int(rows.size()));
        for (const auto &row : rows) {
            const QString email = row.value("email").textOr();
            Json request = Json::object();
            request["str_uid_session"] = c.sessionId.toStdString();
            request["login"] = c.login.toStdString();
            request["password"] = textOrNull(c.password);
            request["name"] = row.value("name").textOr().toStdString();
            request["email"] = email.toStdString();
            request["userpassword"] = "";
            auto call = _ctx.userService->addEmpToOrg(request, _ctx.diag);
            const ReturnCodeResult answer = co_await std::move(call);
            // The result is signalled for accepted and refused invitations alike, and before the
            // local row of a refused one is deleted.
            auto s = _ctx.send(AddEmployeeResultSignal{email, answer.errorCode, answer.errorString});
            co_await std::move(s);
            if (answer.errorCode == 0) continue;
            startStep(_ctx.diag, step, QStringLiteral("Добавление сотрудников"));
            auto job = _ctx.database->queue().addOffLoop([email](sqlite::Connection &db) {
                db.execute(QStringLiteral("DELETE FROM Employees WHERE email = ?"), {email});
            });
            co_await std::move(job);
            completeStep(_ctx.diag, step, 1);
        }
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    completeStep(_ctx.diag, step);
    handleFailure(failure, QStringLiteral("SyncHelper._addEmployees"),
                  QStringLiteral("Error with method _isolateAddEmployees() [SyncIsolateHelper]"),
                  QStringLiteral("isolateAddEmployees"),
                  QStringLiteral("Error with method _isolateAddEmployees() [SyncIsolateHelper] "));
}

// Sends the role changes marked by isAdminUsn = 0. There is no failure handling of its own: an
// exception leaves the method as it is, and the rows not reached yet keep their mark.
QCoro::Task<> AccountSteps::updateEmployeeIsAdmin() {
    const auto &c = _ctx.credentials;
    const QString step = QStringLiteral("updateEmployeeIsAdmin");
    startStep(_ctx.diag, step, QStringLiteral("Обновление роли сотрудника"));
    auto reading = readRows(*_ctx.database, QStringLiteral("SELECT * FROM Employees WHERE isAdminUsn = 0"), {});
    const DbRows rows = co_await std::move(reading);
    completeStep(_ctx.diag, step, int(rows.size()));
    for (const auto &row : rows) {
        const QString email = row.value("email").textOr();
        const bool isAdmin = row.value("isAdmin").intOr() == 1;
        Json request = Json::object();
        request["str_uid_session"] = c.sessionId.toStdString();
        request["login"] = c.login.toStdString();
        request["password"] = textOrNull(c.password);
        request["email_emp"] = email.toStdString();
        request["flag_admin"] = isAdmin ? "1" : "0";
        auto call = _ctx.userService->updateEmpRole(request, _ctx.diag);
        const UpdateEmpRoleResponse answer = co_await std::move(call);
        // A refused change is rolled back.
        const qint64 kept = answer.errorCode == 0 ? (isAdmin ? 1 : 0) : (isAdmin ? 0 : 1);
        startStep(_ctx.diag, step, QStringLiteral("Обновление роли сотрудника"));
        auto job = _ctx.database->queue().addOffLoop([email, kept](sqlite::Connection &db) {
            db.execute(QStringLiteral("UPDATE Employees SET isAdminUsn = 1, isAdmin = ? WHERE email = ?"),
                       {kept, email});
        });
        co_await std::move(job);
        completeStep(_ctx.diag, step, 1);
    }
}

// Applies the VerifyUser answer and returns one of three outcomes: an error for code 25, the
// invitation when the answer carries one, or an empty outcome. Code 3 and answers that are not
// accepted leave as exceptions, except for skippable transport failures.
QCoro::Task<VerifyOutcome> AccountSteps::verifyUser() {
    const auto &c = _ctx.credentials;
    const QString step = QStringLiteral("saveDataVerifyUser");
    std::exception_ptr failure;
    // Tells the handling after the try block whether the timing step is still running, since a
    // failure can come before it starts or after it was closed.
    bool stepOpen = false;
    try {
        auto call = _auth->verifyUser(c.login, c.password, c.sessionId, _settings, _ctx.diag.timing, _ctx.diag.report);
        const VerifyUserResponse answer = co_await std::move(call);
        startStep(_ctx.diag, step, QStringLiteral("Применение VerifyUser"));
        stepOpen = true;
        if (answer.errorCode == 3) {
            completeStep(_ctx.diag, step);
            stepOpen = false;
            // The session-expired failure: its text is exactly "Exception: 3".
            throw GeneralError(QStringLiteral("3"));
        }
        if (answer.errorCode == 25) {
            completeStep(_ctx.diag, step);
            co_return VerifyOutcome{VerifyUserError{25}};
        }
        // Both conditions are needed: an answer with code 0 and a non-empty error text is treated
        // as not accepted and ends in the exception further down.
        if (answer.errorCode == 0 && answer.errorString.isEmpty()) {
            std::optional<EmployeeResponse> self;
            for (const auto &e : answer.employees)
                if (e.email.compare(c.login, Qt::CaseInsensitive) == 0) {
                    self = e;
                    break;
                }
            if (self) {
                auto write = _userStorage->writeUserData(self->copyWith({.phone = self->phoneWithoutTimeZone()}));
                co_await std::move(write);
            } else {
                // A login missing from the member list is logged and reported but does not stop
                // the step: the organisation, login and members are still stored, and the stored
                // user data stays as it was.
                if (_ctx.logger) _ctx.logger->logError();
                _ctx.monitorError(QStringLiteral("User not found in _verifyUser [SyncIsolateHelper]"),
                                  QStringLiteral("User not found in _verifyUser [SyncIsolateHelper] userLogin: ") +
                                          c.login + QLatin1Char(' '),
                                  QStringLiteral("Error"));
            }
            auto writeOrganisation = _userStorage->writeOrganisation(OrganisationRecord::fromAnswer(answer.orgInfo));
            co_await std::move(writeOrganisation);
            auto writeLogin = _userStorage->writeUserLogin(c.login);
            co_await std::move(writeLogin);
            if (c.userToken) {
                auto writeToken = _userStorage->writeUserToken(*c.userToken);
                co_await std::move(writeToken);
            }
            auto save = saveDataVerifyUser(answer);
            co_await std::move(save);
            // Called only once everything above was stored; a failure in any of those writes skips
            // it.
            if (_ctx.organizationEmail) _ctx.organizationEmail(answer.orgInfo.emailDirector);
            completeStep(_ctx.diag, step);
            if (answer.inviteInfo.isPresent()) co_return VerifyOutcome{answer.inviteInfo};
            co_return VerifyOutcome{std::monostate{}};
        }
        completeStep(_ctx.diag, step);
        stepOpen = false;
        _ctx.monitorError(
                QStringLiteral("Error with method _isolateVerifyUser() [SyncIsolateHelper]"),
                QStringLiteral("VerifyUser was not accepted: error_code is not 0 or error_string is not empty"),
                QStringLiteral("Error"));
        if (_ctx.logger) _ctx.logger->logError();
        throw GeneralError(QStringLiteral("Error in _verifyUser [SyncIsolateHelper] errorString: ") +
                           answer.errorString + QStringLiteral(", errorCode: ") + QString::number(answer.errorCode));
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (stepOpen) completeStep(_ctx.diag, step);
    // The session-expired failure passes on unchanged.
    try {
        // An exception_ptr can be examined only by throwing it again. The bare throw leaves the
        // function, because handlers of the same try block do not catch what a sibling throws; any
        // other failure ends in the empty handler and goes on to the reporting below.
        std::rethrow_exception(failure);
    } catch (const GeneralError &e) {
        if (e.message() == QLatin1String("3")) throw;
    } catch (...) {}
    _ctx.record(failure, QStringLiteral("SyncHelper._verifyUser"));
    _ctx.monitorError(QStringLiteral("Error with method _verifyUser() [SyncIsolateHelper]"), action::errorText(failure),
                      QStringLiteral("Error"));
    // The outcome is the same empty one that an accepted answer without an invitation gives, so
    // the session continues with the data stored earlier.
    if (isSkippableTransportFailure(failure)) co_return VerifyOutcome{std::monostate{}};
    if (isTransportFailure(failure)) logTransportException(_ctx, failure, QStringLiteral("isolateVerifyUser"));
    if (_ctx.logger) _ctx.logger->logError();
    throw GeneralError(QStringLiteral("Error in _verifyUser [SyncIsolateHelper] ") + action::errorText(failure) +
                       QLatin1Char(' '));
}

// Stores the members, then the settings, then the uid. A failure in one of them skips the rest;
// when it is skippable the method returns normally and verifyUser carries on as after a full save.
// An empty member list leaves Employees untouched.
QCoro::Task<> AccountSteps::saveDataVerifyUser(VerifyUserResponse answer) {
    std::exception_ptr failure;
    try {
        if (!answer.employees.isEmpty()) {
            const auto members = answer.employees;
            // The members as stored before, to tell whether the organisation changed (a colleague
            // accepted an invitation, was renamed or promoted): lists that show people follow.
            // What each member's row is written with: e-mail, name, phone, admin flag, invitation, uid.
            std::vector<sqlite::DbParams> rows;
            rows.reserve(size_t(members.size()));
            for (const auto &m : members)
                rows.push_back({m.email, m.name, m.phoneWithoutTimeZone(), m.isAdminFlag() ? 1 : 0, m.inviteState(),
                                m.uidGlobal});
            // Comparison and delete share one job, so the rows compared are the rows that the
            // delete then removes.
            auto clear = _ctx.database->queue().addOffLoop([members, rows](sqlite::Connection &db) {
                // One text per member, to compare the old and new lists as sets. The separator
                // keeps neighbouring fields apart, so "ab" and "c" differ from "a" and "bc". The
                // e-mail is lowercased, so a change of its case alone can cause a rewrite without
                // counting as a change of the members.
                const auto key = [](const QString &email, const QString &name, const QString &phone, qint64 admin,
                                    qint64 invite, const QString &uid) {
                    return QStringList{email.toLower(),         name, phone, QString::number(admin),
                                       QString::number(invite), uid}
                            .join(QChar(0x1F));
                };
                QSet<QString> before, after;
                for (const auto &r :
                     db.query(QStringLiteral("SELECT email, name, phone, isAdmin, invite, uid_global FROM Employees")))
                    before.insert(key(r.value("email").textOr(), r.value("name").textOr(), r.value("phone").textOr(),
                                      r.value("isAdmin").intOr(0), r.value("invite").intOr(0),
                                      r.value("uid_global").textOr()));
                for (const auto &m : members)
                    after.insert(key(m.email, m.name, m.phoneWithoutTimeZone(), m.isAdminFlag() ? 1 : 0,
                                     m.inviteState(), m.uidGlobal));
                // Every sync brings the whole list, mostly as it is stored: writing it again would
                // change no row, yet count as a change of the colleagues for every figure kept.
                const bool rewrite = !holdsEmployeesAsWritten(db, rows);
                if (rewrite) db.execute(QStringLiteral("DELETE FROM Employees"));
                // The two answers are independent: a list that only arrives in another order is
                // rewritten, because the rowids differ, yet the sets are equal and no change is
                // reported.
                return std::pair{before != after, rewrite};
            });
            const auto [changed, rewrite] = co_await std::move(clear);
            // The flag is only raised in this method, so a later answer without changes does not
            // take back an earlier change.
            if (changed) _membersChanged = true;
            if (rewrite) {
                auto insert = _ctx.database->queue().addOffLoop([rows](sqlite::Connection &db) {
                    // The rows are gathered into one batch and inserted in the order of the list,
                    // which gives them the rowids that holdsEmployeesAsWritten expects at the next
                    // sync.
                    sqlite::Batch batch;
                    for (const auto &row : rows)
                        batch.add(QStringLiteral("INSERT OR REPLACE INTO Employees (email, name, isCurrentUser, phone, "
                                                 "isAdmin, invite, uid_global) VALUES (?, ?, 0, ?, ?, ?, ?)"),
                                  row);
                    batch.commit(db);
                });
                co_await std::move(insert);
            }
        }
        // Without a settings service the answer's settings are passed over, and the uid is still
        // written.
        if (_settings) {
            auto setup = _settings->setupSettings(answer.settings);
            co_await std::move(setup);
        }
        auto uid = _userStorage->writeUserUid(answer.userid);
        co_await std::move(uid);
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    _ctx.record(failure, QStringLiteral("SyncHelper._saveDataVerifyUser"));
    _ctx.monitorError(QStringLiteral("Error with method _saveDataVerifyUser() [SyncIsolateHelper]"),
                      action::errorText(failure), QStringLiteral("Error"));
    if (isSkippableTransportFailure(failure)) co_return;
    if (_ctx.logger) _ctx.logger->logError();
    throw GeneralError(QStringLiteral("Error in _saveDataVerifyUser [SyncIsolateHelper] ") +
                       action::errorText(failure) + QLatin1Char(' '));
}

// Reports the awards reached on this client that the server's stored list does not name yet.
// Nothing is marked as sent, so an award is reported again by each run until that list contains
// it.
QCoro::Task<> AccountSteps::sendAchievement() {
    if (!_settings) co_return;
    const SettingValue data = _settings->getParameter(SettingsArgument::achievementData);
    const SettingValue server = _settings->getParameter(SettingsArgument::serverAchievement);
    // A parameter of another type gives a null pointer here, and then there is nothing to send.
    const auto *items = std::get_if<AchievementData>(&data);
    const QString serverText = std::get_if<QString>(&server) ? *std::get_if<QString>(&server) : QString();
    // Blank text, text that cannot be parsed and JSON that is not an array all end as an empty
    // list, so every reached award then counts as unknown to the server.
    Json serverList = serverText.trimmed().isEmpty() ? Json::array() : readJsonOrDiscarded(serverText.toStdString());
    if (!serverList.is_array()) serverList = Json::array();
    QSet<QString> known;
    for (const auto &e : serverList)
        if (e.is_object() && e.contains("uid_award") && e["uid_award"].is_string())
            known.insert(QString::fromStdString(e["uid_award"].get<std::string>()));
    QStringList toSend;
    if (items)
        for (const auto &item : items->items) {
            const QString id = item.id.toLower();
            // An award counts as reached from its target value on: with a completedValue of 10, a
            // value of 10 is sent and 9 is not. The last condition drops an id that occurs twice
            // among the items.
            if (item.value >= item.completedValue && !known.contains(id) && !toSend.contains(id)) toSend << id;
        }
    // The answers are not read and the server's list is not written here: it comes back, with
    // each award's "enable", in the next VerifyUser. An entry made up here would travel in PutAll
    // as the account's awards.
    for (const auto &id : toSend) {
        // The calls go out one after another, and an exception from one ends the method with the
        // remaining awards unsent.
        auto call = _ctx.userService->sendAchievement(_ctx.credentials.sessionId, id, _ctx.diag);
        co_await std::move(call);
    }
}

} // namespace vel
