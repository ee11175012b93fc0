// The tags and markers state over real database files: drops store the new orders, collapse
// toggles fold into at most one running write, and a deleted marker reloads the list.
#include "data/services/boards/boards_fixture.h"
#include "data/services/markers_service/markers_service_impl.h"
#include "data/services/tags_service/tags_service_impl.h"
#include "domain/bloc/organisation/organisation_blocs.h"
#include "support/db_settle.h"
#include "support/fake_sync_service.h"

using namespace vel;
using namespace vel::test;

namespace {

class OrganisationBlocs : public BoardsTest {
protected:
    void SetUp() override {
        BoardsTest::SetUp();
        tagsService = std::make_shared<TagsServiceImpl>(svc, std::make_shared<TagsHelper>(svc, users));
        markersService = std::make_shared<MarkersServiceImpl>(svc, std::make_shared<MarkersHelper>(svc, users));
        sync = std::make_shared<FakeSyncService>();
    }
    void tagRow(const QString &uid, int order, const QString &parent = {}) {
        Tag t;
        t.uid = uid;
        t.parentUid = parent;
        t.creatorEmail = kBoardsMe;
        t.name = QStringLiteral("Tag ") + uid;
        t.orderInt = order;
        t.usn = 5;
        insert(Tag::tableName, t.toMap());
    }
    template <class Holder, class Loaded>
    const Loaded *loaded(Holder &h) {
        return std::get_if<Loaded>(&h.state());
    }
    std::shared_ptr<TagsServiceImpl> tagsService;
    std::shared_ptr<MarkersServiceImpl> markersService;
    std::shared_ptr<FakeSyncService> sync;
};

} // namespace

TEST_F(OrganisationBlocs, ATagDropIsShownAndStored) {
    tagRow("A", 0);
    tagRow("B", 1);
    tagRow("C", 2);
    TagsBloc bloc(tagsService, sync, nullptr, users);
    bloc.add(LoadTagsEvent{});
    ASSERT_TRUE(waitUntil([&] { return loaded<TagsBloc, LoadedTagsState>(bloc) != nullptr; }));
    bloc.add(DropTagEvent{"C", "", 0});
    ASSERT_TRUE(waitUntil(
            [&] { return loaded<TagsBloc, LoadedTagsState>(bloc)->tags.first().uid == QStringLiteral("C"); }));
    ASSERT_TRUE(waitUntil([&] { return count("SELECT orderInt FROM Tags WHERE uid = 'B'") == 2; }));
    EXPECT_EQ(count("SELECT orderInt FROM Tags WHERE uid = 'A'"), 1);
    EXPECT_EQ(count("SELECT orderInt FROM Tags WHERE uid = 'C'"), 0);
    // Dropping a tag on its own place writes nothing.
    settleDatabase(svc);
    const auto syncs = sync->requests.size();
    bloc.add(DropTagEvent{"C", "", 0});
    settleDatabase(svc);
    EXPECT_EQ(sync->requests.size(), syncs);
}

TEST_F(OrganisationBlocs, CollapseTogglesFoldIntoTwoWrites) {
    tagRow("A", 0);
    tagRow("A1", 0, "A");
    TagsBloc bloc(tagsService, sync, nullptr, users);
    bloc.add(LoadTagsEvent{});
    ASSERT_TRUE(waitUntil([&] { return loaded<TagsBloc, LoadedTagsState>(bloc) != nullptr; }));
    sync->holdRuns = true;
    bloc.add(UpdateTagCollapsedEvent{"A", true});
    ASSERT_TRUE(waitUntil([&] { return sync->requests.size() == 1; }));
    bloc.add(UpdateTagCollapsedEvent{"A", false});
    bloc.add(UpdateTagCollapsedEvent{"A", true});
    bloc.add(UpdateTagCollapsedEvent{"A", false});
    pump();
    EXPECT_FALSE((loaded<TagsBloc, LoadedTagsState>(bloc)->tags.first().collapsed)); // shown at once
    sync->holdRuns = false;
    sync->release();
    ASSERT_TRUE(waitUntil([&] { return bloc.collapseWritesIdle(); }));
    EXPECT_EQ(sync->requests.size(), 2u); // the first value and the last one
    auto reread = tagsService->getTags();
    const QList<TagElement> stored = test::waitFor(std::move(reread));
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.first().collapsed);
}
