#pragma once

// The AI work report of one month (one holder per opened month page), and the app-wide store of
// the generated reports and of the logins that consented to the processing of their data by AI.

#include "state/cubit.h"

#include <QHash>
#include <QString>
#include <memory>
#include <variant>
#include <vector>

namespace vel {

class AiAssistantService;
class CancelToken;
class SyncService;
class UserStorage;

struct AiAssistantInitial {
    bool operator==(const AiAssistantInitial &) const = default;
};
struct AiAssistantLoading {
    bool operator==(const AiAssistantLoading &) const = default;
};
struct AiAssistantGenerated {
    QString report; // Markdown
    bool operator==(const AiAssistantGenerated &) const = default;
};
struct AiAssistantError {
    bool operator==(const AiAssistantError &) const = default;
};
using AiAssistantState = std::variant<AiAssistantInitial, AiAssistantLoading, AiAssistantGenerated, AiAssistantError>;

class AiAssistantCubit : public state::Cubit<AiAssistantState> {
public:
    AiAssistantCubit(AiAssistantService &service, UserStorage &users);
    ~AiAssistantCubit() override;

    // month: 0 January ... 11 December. A failure ends in AiAssistantError and is passed on. A
    // request still running when the holder closes is aborted and publishes nothing.
    QCoro::Task<> fetchReport(int month);

protected:
    void onClosing() override;

private:
    QCoro::Task<QString> run(int month, std::shared_ptr<bool> alive);
    QCoro::Task<QString> tokenFromServer(std::shared_ptr<bool> alive);

    AiAssistantService &_service;
    UserStorage &_users;
    std::shared_ptr<CancelToken> _cancel;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// ---- the report store -------------------------------------------------------------------------

struct AiReportsInitial {
    bool operator==(const AiReportsInitial &) const = default;
};
struct AiReportsLoading {
    bool operator==(const AiReportsLoading &) const = default;
};
struct AiReportsLoaded {
    QHash<int, QString> generatedReports; // month index -> Markdown of the signed-in login
    bool isAcceptedAiConsent = false;
    bool operator==(const AiReportsLoaded &) const = default;
    // Whether a non-empty report of the month is stored.
    bool hasText(int month) const { return !generatedReports.value(month).isEmpty(); }
};
struct AiReportsFailed {
    bool operator==(const AiReportsFailed &) const = default;
};
using AiReportsState = std::variant<AiReportsInitial, AiReportsLoading, AiReportsLoaded, AiReportsFailed>;

// Keeps the reports of every login of the device under "generatedReportsKey.key" as
// {"usersWithReports": {login: {"generatedReports": {"<month>": text}}}} and the consenting
// logins in the identity store's "initializedLogins.key" list. A kept report is in the state at
// once; the stored value (up to twelve reports of a megabyte for each login) is encoded on a
// worker and written after, one write at a time, and a reload that finds the value it read or
// wrote last reads nothing again.
class AiReportsCubit : public state::Cubit<AiReportsState> {
public:
    // sync may be absent; with it the reports are read again after every data change.
    AiReportsCubit(UserStorage &users, SyncService *sync);
    ~AiReportsCubit() override;

    void reload();
    void acceptAiConsentData();
    // Keeps the month's report for the signed-in account; a text past kMaxStoredReportBytes is
    // kept up to that size.
    void addGeneratedReport(int month, const QString &text);

    // The largest report text kept (UTF-8 bytes), and the largest stored value of all accounts'
    // reports: past it the other accounts' reports are let go first.
    static constexpr qsizetype kMaxStoredReportBytes = 1024 * 1024;
    static constexpr qsizetype kMaxStoredReportsBytes = 12 * kMaxStoredReportBytes + 64 * 1024;

protected:
    void onClosing() override;

    // A stored value up to this many characters is read on the loop (well under a millisecond);
    // a longer one on a worker.
    static constexpr qsizetype kReadOnTheLoopChars = 64 * 1024;

private:
    struct KeptReport {
        QString login;
        int month = 0;
        QString text;
    };
    // The state of the reports read from `text` for `login`, with those kept and not yet written.
    void applyRead(const QString &login, const QString &text, QHash<int, QString> reports);
    QCoro::Task<> writeKept();
    void writeKeptNow();

    UserStorage &_users;
    state::Subscription _syncSub;
    // The stored value and the login of the reports in the state, as last read or written.
    QString _readText;
    QString _readLogin;
    bool _read = false;
    quint64 _reloads = 0; // the reads started: only the latest one's result is shown
    // Reports kept and not yet written, and those being written now.
    std::vector<KeptReport> _kept;
    std::vector<KeptReport> _writing;
    bool _writerRuns = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel
