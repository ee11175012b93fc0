// Workload of the card window on a fresh local database: one card whose description has 10 000
// lines and whose discussion holds 10 000 messages. One run opens the window (holder, role, the
// newest page of the discussion, the description drawn) until it has painted once.
// Goal: <= 1 s to the first paint, with only the newest page of messages loaded (the counter
// "loaded" is the number of messages in memory).
#include "bench_kanban_world.h"

#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "data/services/chat_history_service/chat_history_service_impl.h"
#include "domain/bloc/task_list/task_change_operations.h"
#include "desktop_ui/card_details/card_details_window.h"
#include "desktop_ui/card_details/card_discussion_part.h"
#include "domain/cubit/chat_history/chat_history_cubit.h"
#include "screens/boards/boards_services.h"
#include "screens/discussion/discussion_env.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

using namespace vel;
using namespace vel::bench;

namespace {

// Every method completes at once without scheduling anything, so the card code gets a planner from
// the locator while no notification work enters the measured time.
class BenchPlanner final : public TaskNotificationPlanner {
public:
    QCoro::Task<> scheduleTaskNotifications() override { co_return; }
    QCoro::Task<> scheduleDailyNotifications() override { co_return; }
    QCoro::Task<> cancelNotification(QString) override { co_return; }
};

// Wraps an object owned elsewhere in a shared_ptr whose deleter does nothing, because the locator
// takes shared_ptr. The pointer does not extend the object's life, so the owner must outlive each
// use of it.
template <class T>
std::shared_ptr<T> lent(T &t) {
    return std::shared_ptr<T>(&t, [](T *) {});
}

// The locator and the two environments set up in the constructor refer into this object, so it has
// to stay alive while a window or holder uses them.
struct CardWorld {
    KanbanWorld board{1, 1};
    BenchPlanner planner;
    // The constructor updates this card instead of inserting it, so the board world must already
    // have created a row with this uid.
    QString uid = QStringLiteral("C0-00000");
    CardWorld() {
        auto &db = board.svc.database();
        QStringList lines;
        for (int i = 0; i < 10000; ++i) lines << QStringLiteral("Line %1 of the plan with **bold** words").arg(i);
        db.execute(QStringLiteral("UPDATE Cards SET comment = ? WHERE uid = ?"), {lines.join(u'\n'), uid});
        // One transaction spares a commit for each of the 10 000 inserts.
        db.transaction([&] {
            for (int k = 0; k < 10000; ++k) {
                CardMessage m;
                // Padding to six digits makes text order equal to number order: k = 42 gives
                // CM-000042.
                m.uid = QStringLiteral("CM-%1").arg(k, 6, 10, QLatin1Char('0'));
                m.cardUid = uid;
                m.creatorEmail = k % 2 ? QStringLiteral("ann@x.ru") : kLogin;
                m.message = QStringLiteral("Message number %1 about the launch").arg(k);
                // Messages lie one minute apart, so no two share a time and the highest k is the
                // newest. The last, k = 9999, comes 599 940 seconds after the first, almost seven
                // days.
                m.createdDate = rowmodel::wallClock(2026, 1, 1).addSecs(60 * k);
                m.modifyDate = m.createdDate;
                const DbRow row = m.toMap();
                db.execute(sql::insertSql(CardMessage::tableName, row, sql::Conflict::None), sql::rowParams(row));
            }
        });
        auto &l = locator();
        l.resetForTests(); // a repetition builds its world anew
        l.registerSingleton<BoardsService>(lent<BoardsService>(*board.boards));
        l.registerSingleton<KanbanService>(lent<KanbanService>(*board.kanban));
        l.registerSingleton<CardPropertiesService>(lent<CardPropertiesService>(*board.cards));
        l.registerSingleton<SyncService>(lent<SyncService>(board.sync));
        l.registerSingleton<UserStorage>(board.users);
        l.registerSingleton<SettingsService>(lent<SettingsService>(board.settings));
        l.registerSingleton<PreferencesStore>(board.prefs);
        l.registerSingleton<TaskNotificationPlanner>(lent<TaskNotificationPlanner>(planner));
        auto history = std::make_shared<ChatHistoryServiceImpl>(board.svc);
        l.registerSingleton<ChatHistoryService>(history);
        // The preview service takes the history service by reference; the registration above
        // shares ownership of it and keeps it alive.
        l.registerSingleton<TaskDiscussionPreviewService>(
                std::make_shared<TaskDiscussionPreviewServiceImpl>(board.svc, *history));
        boards_ui::environment().databasesFolder = [this] { return board.svc.databasePath(); };
        discussion::env().login = kLogin;
    }
};

// The world and the card are prepared before the loop, so their cost is not timed. Each iteration
// builds a new holder and window over the same database.
void BM_OpenACardWith10000LinesAnd10000Messages(benchmark::State &state) {
    CardWorld world;
    CardElement card;
    {
        auto read = world.board.cards->getCardByUid(world.uid);
        std::optional<CardElement> found;
        bool done = false;
        // The closure outlives the coroutine, which reads its captures after each await.
        auto runnerBody = [&]() -> QCoro::Task<> {
            found = co_await std::move(read);
            done = true;
        };
        auto runner = runnerBody();
        spinUntil([&] { return done; });
        card = *found;
    }
    qint64 loaded = 0;
    for (auto _ : state) {
        QWidget window;
        window.resize(840, 760);
        card_details::CardWindowArgs args;
        args.card = card;
        auto holder = card_details::makeCardPropertiesHolder(card);
        auto *w = new card_details::CardDetailsWindow(holder, args, &window);
        w->resize(840, 760);
        window.show();
        // The window counts as filled once the role is known, the discussion part exists and the
        // holder is in its initial state with a serial above 0. get_if gives null for another
        // state, which keeps the wait going.
        spinUntil([&] {
            if (!w->roleResolved() || !w->discussion()) return false;
            const auto *s = std::get_if<card::InitialCardPropertiesState>(&holder->state());
            return s && s->serial > 0;
        });
        // Rendering into an image paints the window synchronously, so the paint falls inside the
        // timed part.
        QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
        window.render(&frame);
        benchmark::DoNotOptimize(frame.bits());
        state.PauseTiming();
        // Read before the holder is released; the counter reports the value of the last iteration.
        loaded = holder->chatHistory().messages().size();
        delete w;
        holder.reset();
        // Events left over from the closed window run here, with the clock stopped, instead of
        // burdening the next opening.
        for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["loaded"] = double(loaded);
}
BENCHMARK(BM_OpenACardWith10000LinesAnd10000Messages)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    // Qt picks its platform plugin when QApplication is constructed, so this must come first; no
    // display is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The window's texts come from the catalogue, as in the program.
    ScopedLanguage english(QStringLiteral("en"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    locator().resetForTests();
    return 0;
}
