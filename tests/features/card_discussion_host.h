#pragma once
// A card's discussion in a plain host window: the card window's holder over a real database
// file, its thread and comment input as the card window embeds them.
#include "domain/bloc/kanban/kanban_fixture.h"

#include "data/services/chat_history_service/chat_history_service_impl.h"
#include "domain/bloc/card_properties/card_properties_bloc.h"
#include "domain/cubit/task_input/card_chat_input_target.h"
#include "domain/cubit/task_input/task_input_cubit.h"
#include "screens/discussion/chat_sheet.h"
#include "screens/discussion/discussion_env.h"
#include "screens/support/kit_window.h"

#include <QHBoxLayout>
#include "support/db_settle.h"

namespace vel::test {

class CardDiscussionHost : public KanbanFixture {
protected:
    void SetUp() override {
        KanbanFixture::SetUp();
        savedEnv = discussion::env();
        discussion::env().login = kBoardsMe;
        discussion::env().filesRoot = svc.databasePath();
        discussion::env().settings = nullptr;
        discussion::env().sync = nullptr;
    }
    void TearDown() override {
        closeHost();
        discussion::env() = savedEnv;
        KanbanFixture::TearDown();
    }
    void seedCard() {
        board(QStringLiteral("B"));
        stage(QStringLiteral("S1"), QStringLiteral("B"), 0);
        card(QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("S1"), 0);
    }
    // Opens the card's discussion as the card window does: the holder loads it, then the sheet shows.
    discussion::ChatSheet *openHost() {
        auto c = vel::test::waitFor(cards->getCardByUid(QStringLiteral("C")));
        card::CardPropertiesServices s{*boards, *cards, *kanban, sync, *users, reminders};
        s.chatHistory = &history;
        holder = std::make_unique<card::CardPropertiesBloc>(s, *c);
        holder->add(card::LoadMessagesEvent{});
        // Loaded: the initial state again, now with its serial.
        EXPECT_TRUE(waitUntil([&] {
            const auto *s = std::get_if<card::InitialCardPropertiesState>(&holder->state());
            return s && s->serial > 0;
        }));
        target = std::make_unique<CardChatInputTarget>(*holder);
        input = std::make_unique<TaskInputCubit>(
                TaskInputServices{*target, *prefs, *users, nullptr, nullptr, svc.databasePath(), {}});
        owner = discussion::cardThreadOwner(*holder);
        window = std::make_unique<KitWindow>();
        auto *row = new QHBoxLayout(window->page);
        row->setContentsMargins(0, 0, 0, 0);
        // A reader gets no input; back closes the panel, as the card window does.
        sheet = new discussion::ChatSheet(
                *owner, *input, holder->mayWrite(), [this] { sheet->hide(); }, {}, window->page);
        row->addWidget(sheet);
        return sheet;
    }
    void closeHost() {
        window.reset();
        if (input) vel::test::closeAndIdle(*input);
        input.reset();
        owner.reset();
        target.reset();
        if (holder) vel::test::closeAndIdle(*holder);
        holder.reset();
    }
    discussion::DiscussionEnv savedEnv;
    CountingPlanner reminders;
    ChatHistoryServiceImpl history{svc};
    std::unique_ptr<card::CardPropertiesBloc> holder;
    std::unique_ptr<CardChatInputTarget> target;
    std::unique_ptr<TaskInputCubit> input;
    std::unique_ptr<discussion::ThreadOwner> owner;
    std::unique_ptr<KitWindow> window;
    discussion::ChatSheet *sheet = nullptr;
};

} // namespace vel::test
