#pragma once

// An open board over a real database file: the real kanban, boards and card services, a fake
// sync service the test steers and real settings.

#include "../../../data/services/boards/boards_fixture.h"

#include "data/services/boards_service/boards_service_impl.h"
#include "data/services/card_properties_service/card_properties_service_impl.h"
#include "data/services/kanban_service/kanban_service_impl.h"
#include "data/services/settings_service/settings_service_impl.h"
#include "platform/preferences/json_preferences_store.h"
#include "domain/bloc/kanban/kanban_bloc.h"
#include "sqlite/sqlite_error.h"
#include "support/fake_sync_service.h"

namespace vel::test {

class KanbanFixture : public BoardsTest {
protected:
    void SetUp() override {
        BoardsTest::SetUp();
        kanban = std::make_unique<KanbanServiceImpl>(svc, std::make_shared<KanbanHelper>(svc), users);
        boards = std::make_unique<BoardsServiceImpl>(std::make_shared<BoardsHelper>(users, svc), svc);
        cards = std::make_unique<CardPropertiesServiceImpl>(svc);
    }
    void TearDown() override {
        if (bloc) vel::test::waitFor(bloc->close());
        bloc.reset();
        BoardsTest::TearDown();
    }
    KanbanBloc &open(const QString &boardUid) {
        bloc = std::make_unique<KanbanBloc>(
                KanbanBlocServices{*kanban, *boards, *cards, sync, settings, svc.databasePath()});
        sub = bloc->listen([this](const KanbanState &s) {
            if (const auto *l = std::get_if<LoadedKanbanState>(&s)) shown.push_back(*l);
        });
        bloc->add(LoadKanbanDataEvent{true, boardUid, QStringLiteral("Shown name")});
        EXPECT_TRUE(waitUntil([&] { return bloc->loaded() != nullptr; }));
        settle();
        return *bloc;
    }
    static void settle() {
        for (int i = 0; i < 20; ++i) pump();
    }
    const LoadedKanbanState &now() const { return *bloc->loaded(); }
    QStringList column(int index) const {
        QStringList out;
        for (const auto &c : now().kanbanColumn.value(index).cards) out << c.uid;
        return out;
    }
    QStringList columnUids() const {
        QStringList out;
        for (const auto &c : now().kanbanColumn) out << c.uid;
        return out;
    }
    // A loaded state emitted after this moment.
    bool emittedSince(quint64 serial) const { return now().serial > serial; }

    std::unique_ptr<KanbanServiceImpl> kanban;
    std::unique_ptr<BoardsServiceImpl> boards;
    std::unique_ptr<CardPropertiesServiceImpl> cards;
    FakeSyncService sync;
    std::shared_ptr<JsonPreferencesStore> prefs = std::make_shared<JsonPreferencesStore>();
    SettingsServiceImpl settings{prefs};
    std::unique_ptr<KanbanBloc> bloc;
    state::Subscription sub;
    std::vector<LoadedKanbanState> shown;
};

} // namespace vel::test
