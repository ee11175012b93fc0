/*
 * Opens a new database in a temporary folder, fills it with one board and builds the services a
 * board screen works with. The constructor runs the event loop until the database is open, then
 * creates the services and inserts the rows in one transaction. After that openBoard() gives a
 * loaded bloc, and close() takes it back and ends it. The bloc works with this world's services,
 * so close it while the world still exists.
 */
#pragma once

// The open-board world of the kanban benchmarks: a fresh local database with one board of
// `columns` columns of `cardsPerColumn` cards, the real services, and a sync service that only
// counts its requests.

#include "bench_main_loop.h"
#include "bench_user_storage.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/board_model.h"
#include "data/repository/database/models/message_file_models.h"
#include "data/repository/database/models/model_support.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/boards_service/boards_service_impl.h"
#include "data/services/card_properties_service/card_properties_service_impl.h"
#include "data/services/kanban_service/kanban_service_impl.h"
#include "data/services/settings_service/settings_service_impl.h"
#include "domain/bloc/kanban/kanban_bloc.h"
#include "platform/preferences/json_preferences_store.h"
#include "state/broadcast_stream.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

namespace vel::bench {

inline void spinUntil(const std::function<bool()> &done) { waitUntil(done); }

// Stands in for the sync service: its tasks finish at once without any transfer, and it reports
// that no sync is running.
class QuietSync final : public SyncService {
public:
    void init() override {}
    QCoro::Task<> sync(SyncRequest) override {
        // A QCoro task starts running at the call, so a request is counted even if the caller does
        // not await it.
        ++made;
        co_return;
    }
    int requests() const { return made; }
    int made = 0;
    bool isSyncing() const override { return false; }
    void notifyLocalChange(QSet<EntityType>) override {}
    QCoro::Task<> downloadMessageFile(const MessageElement &) override { co_return; }
    QCoro::Task<> suspendAccount() override { co_return; }
    void resumeAccount() override {}
    void dispose() override {}
    state::Subscription listenSyncEvents(std::function<void(const SyncEvents &)> l) override {
        return stream.listen(std::move(l));
    }
    // Both notifiers are the same object, so a listener on either one hears a change made through
    // the other.
    BoolNotifier &isSyncingNotifier() override { return flag; }
    BoolNotifier &isAvatarsLoadingNotifier() override { return flag; }
    state::BroadcastStream<SyncEvents> stream;
    BoolNotifier flag;
};

// Members are destroyed in reverse order: the services go before the database service they were
// given, and that goes before its folder. Keep this order when adding a member; settings also
// needs prefs to be built first.
struct KanbanWorld {
    QTemporaryDir dir;
    SqfliteService svc;
    std::shared_ptr<bench::Storage> users = std::make_shared<bench::Storage>();
    std::shared_ptr<JsonPreferencesStore> prefs = std::make_shared<JsonPreferencesStore>();
    SettingsServiceImpl settings{prefs};
    QuietSync sync;
    std::unique_ptr<KanbanServiceImpl> kanban;
    std::unique_ptr<BoardsServiceImpl> boards;
    std::unique_ptr<CardPropertiesServiceImpl> cards;

    KanbanWorld(int columns, int cardsPerColumn) {
        svc.setLegacyDatabasesFolder({});
        bool open = false;
        // The closure outlives the coroutine, which reads its captures after each await.
        auto openingBody = [&]() -> QCoro::Task<> {
            auto init = svc.initDatabase(dir.path());
            co_await std::move(init);
            open = true;
        };
        auto opening = openingBody();
        // The body refers to locals of this constructor, so the constructor must not go on before
        // the body has set the flag.
        spinUntil([&] { return open; });
        kanban = std::make_unique<KanbanServiceImpl>(svc, std::make_shared<KanbanHelper>(svc), users);
        boards = std::make_unique<BoardsServiceImpl>(std::make_shared<BoardsHelper>(users, svc), svc);
        cards = std::make_unique<CardPropertiesServiceImpl>(svc);
        auto &db = svc.database();
        // One transaction for the whole board spares a commit for each inserted row.
        db.transaction([&] {
            Board b;
            b.uid = QStringLiteral("BOARD");
            b.name = QStringLiteral("Bench");
            b.creatorEmail = bench::kLogin;
            const DbRow br = b.toMap();
            db.execute(sql::insertSql(Board::tableName, br, sql::Conflict::None), sql::rowParams(br));
            for (int s = 0; s < columns; ++s) {
                // The column index is also the sort position. The uid is used again below as the
                // stage of each card in the column.
                const Stage st{QStringLiteral("S%1").arg(s), QStringLiteral("Column %1").arg(s), QString(),
                               QStringLiteral("BOARD"), double(s)};
                const DbRow sr = st.toMap();
                db.execute(sql::insertSql(Stage::tableName, sr, sql::Conflict::None), sql::rowParams(sr));
                for (int i = 0; i < cardsPerColumn; ++i) {
                    Card c;
                    // The column is part of the uid, so equal card indexes in two columns do not
                    // clash: column 2, card 5 is C2-00005.
                    c.uid = QStringLiteral("C%1-%2").arg(s).arg(i, 5, 10, QLatin1Char('0'));
                    c.board = QStringLiteral("BOARD");
                    c.stage = st.uid;
                    c.orderNew = i;
                    // Gives names that do not follow the card order: cards 0, 1 and 2 are named 0,
                    // 919 and 838. As 7919 and 1000 share no factor, names repeat within a column
                    // only from card 1000 on.
                    c.name = QStringLiteral("Card %1").arg((i * 7919) % 1000);
                    c.creatorEmail = bench::kLogin;
                    c.createdDate = c.dateMove = c.termBegin = c.termEnd = rowmodel::wallClock(2026, 1, 1);
                    c.usn = 1;
                    const DbRow cr = c.toMap();
                    db.execute(sql::insertSql(Card::tableName, cr, sql::Conflict::None), sql::rowParams(cr));
                }
            }
        });
    }
    // Queues the load of the board inserted by the constructor, so the uid here must match the one
    // used there. It returns once loaded() gives a state, and the caller then owns the bloc.
    std::unique_ptr<KanbanBloc> openBoard() {
        auto bloc = std::make_unique<KanbanBloc>(
                KanbanBlocServices{*kanban, *boards, *cards, sync, settings, svc.databasePath()});
        bloc->add(LoadKanbanDataEvent{false, QStringLiteral("BOARD"), {}});
        spinUntil([&] { return bloc->loaded() != nullptr; });
        return bloc;
    }
    // Takes ownership and keeps the bloc alive until its asynchronous close has ended; only then
    // does the pointer release it.
    void close(std::unique_ptr<KanbanBloc> bloc) {
        bool closed = false;
        // The closure outlives the coroutine, which reads its captures after each await.
        auto closingBody = [&]() -> QCoro::Task<> {
            auto job = bloc->close();
            co_await std::move(job);
            closed = true;
        };
        auto closing = closingBody();
        spinUntil([&] { return closed; });
    }
};

} // namespace vel::bench
