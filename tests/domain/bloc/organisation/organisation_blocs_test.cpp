// The tags and markers state over real database files: drops store the new orders (also when
// made before the list was read, or while a load read the old one), and collapse toggles fold
// into at most one running write.
#include "data/services/boards/boards_fixture.h"
#include "data/services/markers_service/markers_service_impl.h"
#include "data/services/tags_service/tags_service_impl.h"
#include "domain/bloc/organisation/organisation_blocs.h"
#include "support/db_settle.h"
#include "support/fake_sync_service.h"
#include "support/gate.h"

using namespace vel;
using namespace vel::test;

namespace {

// Both services run on svc and users from BoardsTest, so a test can check the file itself as well
// as the state. Only the sync is faked: it records each request and can hold a run open, which
// lets a test count how many writes asked for a sync.
class OrganisationBlocs : public BoardsTest {
protected:
    void SetUp() override {
        BoardsTest::SetUp();
        tagsService = std::make_shared<TagsServiceImpl>(svc, std::make_shared<TagsHelper>(svc, users));
        markersService = std::make_shared<MarkersServiceImpl>(svc, std::make_shared<MarkersHelper>(svc, users));
        sync = std::make_shared<FakeSyncService>();
    }
    // Writes the row straight to the table, past the service and the holder. The sync is handed
    // only to the holders, so these rows add nothing to sync->requests and each test counts from
    // zero.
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
    void markerRow(const QString &uid, int order) {
        MarkerModel m;
        m.uid = uid;
        m.creatorEmail = kBoardsMe;
        m.name = QStringLiteral("Marker ") + uid;
        m.orderInt = order;
        m.backColor = QStringLiteral("#E53935");
        insert(MarkerModel::tableName, m.toMap());
    }
    // Gives null while the holder is in another state. The pointer goes into the holder's own
    // state, so it is fetched anew after each wait and not kept across one. Both types are named
    // by the caller, because Loaded can't be deduced.
    template <class Holder, class Loaded>
    const Loaded *loaded(Holder &h) {
        return std::get_if<Loaded>(&h.state());
    }
    std::shared_ptr<TagsServiceImpl> tagsService;
    std::shared_ptr<MarkersServiceImpl> markersService;
    std::shared_ptr<FakeSyncService> sync;
};

// The services of the file, whose next read can be held after it has read the file.
class HeldTags final : public TagsService {
public:
    explicit HeldTags(std::shared_ptr<TagsService> inner) : in(std::move(inner)) {}
    // The inner read ends first and only then does the wait begin. The tree returned is therefore
    // as old as the moment of reading, whatever is written while the gate is shut.
    QCoro::Task<QList<TagElement>> getTags() override {
        auto read = in->getTags();
        QList<TagElement> tree = co_await std::move(read);
        // The flag is cleared before the wait, so one read is held per setting. A read that starts
        // while this one is parked passes straight through, which the reading again after a drop
        // depends on.
        if (std::exchange(hold, false)) co_await gate;
        co_return tree;
    }
    // From here on the inner service's task is handed back as it is; only getTags can be held.
    QCoro::Task<QString> getTagName(QString uid) override { return in->getTagName(uid); }
    QCoro::Task<bool> addTag(QString color, QString name) override { return in->addTag(color, name); }
    QCoro::Task<bool> addNestedTag(QString color, QString name, QString parent) override {
        return in->addNestedTag(color, name, parent);
    }
    QCoro::Task<bool> updateTag(TagElement tag) override { return in->updateTag(tag); }
    QCoro::Task<> updateTagCollapsed(QString uid, bool collapsed) override {
        return in->updateTagCollapsed(uid, collapsed);
    }
    QCoro::Task<bool> moveTagWithNormalizedOrders(qint64 order, QString parent,
                                                  std::vector<std::pair<QString, qint64>> orders,
                                                  QString uid) override {
        return in->moveTagWithNormalizedOrders(order, parent, orders, uid);
    }
    QCoro::Task<QStringList> deleteTag(QString uid) override { return in->deleteTag(uid); }
    std::shared_ptr<TagsService> in;
    // Set by the test just before the load it wants to park; the first read to end after that
    // takes it back to false.
    bool hold = false;
    // waiting() tells the test that a read has its answer in hand, and open() lets that answer go.
    Gate gate;
};

// The same hold for the markers. Only getMarkers stops at the gate; the picker's read and the
// writes go through at once.
class HeldMarkers final : public MarkersService {
public:
    explicit HeldMarkers(std::shared_ptr<MarkersService> inner) : in(std::move(inner)) {}
    // The optional is passed on unchanged, so an inner read without a list still reaches the
    // holder as one without a list.
    QCoro::Task<std::optional<QList<MarkerElement>>> getMarkers() override {
        auto read = in->getMarkers();
        std::optional<QList<MarkerElement>> list = co_await std::move(read);
        if (std::exchange(hold, false)) co_await gate;
        co_return list;
    }
    QCoro::Task<std::optional<QList<MarkerElement>>> getMarkersForPicker() override {
        return in->getMarkersForPicker();
    }
    QCoro::Task<QList<MarkerModel>> getAllColorHexes(QString login) override { return in->getAllColorHexes(login); }
    QCoro::Task<bool> addOrUpdateMarker(QString name, QString login, bool upperCase,
                                        std::optional<MarkerElement> edited, std::optional<QString> textColor,
                                        std::optional<QString> backColor) override {
        return in->addOrUpdateMarker(name, login, upperCase, edited, textColor, backColor);
    }
    QCoro::Task<bool> updateMarkerOrders(std::vector<std::pair<QString, qint64>> orders) override {
        return in->updateMarkerOrders(orders);
    }
    QCoro::Task<bool> deleteMarker(QString uid) override { return in->deleteMarker(uid); }
    std::shared_ptr<MarkersService> in;
    bool hold = false;
    Gate gate;
};

// Tags A, B and markers M1, M2, each shown in that order; each drop puts the second one first.
class OrganisationDrops : public OrganisationBlocs {
protected:
    void SetUp() override {
        OrganisationBlocs::SetUp();
        tagRow(QStringLiteral("A"), 0);
        tagRow(QStringLiteral("B"), 1);
        // Markers show the larger orderInt first and tags the smaller: M1 with 1 stands before M2
        // with 0, while A with 0 stands before B with 1.
        markerRow(QStringLiteral("M1"), 1);
        markerRow(QStringLiteral("M2"), 0);
        // The wrappers start with hold off and pass everything through. A test that needs no gate
        // uses the plain services instead.
        heldTags = std::make_shared<HeldTags>(tagsService);
        heldMarkers = std::make_shared<HeldMarkers>(markersService);
    }
    // Any state other than the loaded one gives an empty string, so a match with "B A" also proves
    // that the list is loaded. Only the top level is listed, not nested tags.
    static std::string shown(const TagsState &s) {
        QStringList out;
        if (const auto *l = std::get_if<LoadedTagsState>(&s))
            for (const TagElement &t : l->tags) out << t.uid;
        return out.join(' ').toStdString();
    }
    static std::string shown(const MarkersState &s) {
        QStringList out;
        if (const auto *l = std::get_if<LoadedMarkersState>(&s))
            for (const MarkerElement &m : l->markers) out << m.uid;
        return out.join(' ').toStdString();
    }
    // Settles the database first, so a write still queued is counted. The two comparisons point
    // opposite ways because tags sort upwards and markers downwards. Each query yields 1 when it
    // holds; a missing row would give NULL rather than 1.
    bool storedSecondFirst() {
        settleDatabase(svc);
        return count("SELECT (SELECT orderInt FROM Tags WHERE uid = 'B') < (SELECT orderInt FROM Tags WHERE uid = 'A')") ==
                1 &&
                count("SELECT (SELECT orderInt FROM Markers WHERE uid = 'M2') > "
                      "(SELECT orderInt FROM Markers WHERE uid = 'M1')") == 1;
    }
    std::shared_ptr<HeldTags> heldTags;
    std::shared_ptr<HeldMarkers> heldMarkers;
};

} // namespace

// The overview can show the list (the last session's, or its own read) before the holder has read
// it: a drop made then is applied once the list is read, not lost.
TEST_F(OrganisationDrops, ADropBeforeTheListIsReadIsAppliedOnceItIs) {
    TagsBloc tags(tagsService, sync, nullptr, users);
    MarkersBloc markers(markersService, sync, nullptr, users);
    tags.add(LoadTagsEvent{});
    // Added with no wait after the load, so the drop arrives while the list is still unread.
    tags.add(DropTagEvent{QStringLiteral("B"), QString(), 0});
    markers.add(DropMarkersEvent{QStringLiteral("M2"), 0}); // no load asked for at all
    // Two requests mean one stored drop per holder. The handlers must have ended too, since the
    // states are compared right after.
    ASSERT_TRUE(waitUntil([&] {
        return tags.runningHandlers() == 0 && markers.runningHandlers() == 0 && sync->requests.size() == 2;
    })) << "both drops are stored and sent";
    EXPECT_EQ(shown(tags.state()), "B A");
    EXPECT_EQ(shown(markers.state()), "M2 M1");
    EXPECT_TRUE(storedSecondFirst());
    vel::test::waitFor(tags.close());
    vel::test::waitFor(markers.close());
}

// A load that read the old order before a drop was stored, and ends after the drop's order
// showed, would put the old order back: it is read again instead.
TEST_F(OrganisationDrops, ALoadReadBeforeADropWasStoredDoesNotPutTheOldOrderBack) {
    TagsBloc tags(heldTags, sync, nullptr, users);
    MarkersBloc markers(heldMarkers, sync, nullptr, users);
    tags.add(LoadTagsEvent{});
    markers.add(LoadMarkersEvent{});
    // The old order has to be on show first; otherwise the drops below would take the path of a
    // drop made before any list was read.
    ASSERT_TRUE(waitUntil([&] { return shown(tags.state()) == "A B" && shown(markers.state()) == "M1 M2"; }));
    // Set only now, so that the first loads went through and just the second ones are parked.
    heldTags->hold = heldMarkers->hold = true;
    tags.add(LoadTagsEvent{});
    markers.add(LoadMarkersEvent{});
    ASSERT_TRUE(waitUntil([&] { return heldTags->gate.waiting() == 1 && heldMarkers->gate.waiting() == 1; }))
            << "both loads have read the old order";
    tags.add(DropTagEvent{QStringLiteral("B"), QString(), 0});
    markers.add(DropMarkersEvent{QStringLiteral("M2"), 0});
    // The running handlers can't be waited for here: the parked loads count among them until their
    // gates open. The sync requests show that the drops are stored.
    ASSERT_TRUE(waitUntil([&] { return sync->requests.size() == 2; })) << "both drops are stored";
    // Opened after the drops are stored, so the stale answers "A B" and "M1 M2" come last. The
    // reads that replace them find hold already false and aren't parked.
    heldTags->gate.open();
    heldMarkers->gate.open();
    ASSERT_TRUE(waitUntil([&] { return tags.runningHandlers() == 0 && markers.runningHandlers() == 0; }));
    EXPECT_EQ(shown(tags.state()), "B A");
    EXPECT_EQ(shown(markers.state()), "M2 M1");
    EXPECT_TRUE(storedSecondFirst());
    vel::test::waitFor(tags.close());
    vel::test::waitFor(markers.close());
}

TEST_F(OrganisationBlocs, ATagDropIsShownAndStored) {
    tagRow("A", 0);
    tagRow("B", 1);
    tagRow("C", 2);
    TagsBloc bloc(tagsService, sync, nullptr, users);
    bloc.add(LoadTagsEvent{});
    ASSERT_TRUE(waitUntil([&] { return loaded<TagsBloc, LoadedTagsState>(bloc) != nullptr; }));
    // An empty parent means the top level, and 0 is the place in it. The list A, B, C becomes C,
    // A, B, stored as 0, 1 and 2.
    bloc.add(DropTagEvent{"C", "", 0});
    ASSERT_TRUE(waitUntil(
            [&] { return loaded<TagsBloc, LoadedTagsState>(bloc)->tags.first().uid == QStringLiteral("C"); }));
    // The new order shows before it is stored, so the file is polled. B going from 1 to 2 is the
    // sign; A and C are then read without a further wait.
    ASSERT_TRUE(waitUntil([&] { return count("SELECT orderInt FROM Tags WHERE uid = 'B'") == 2; }));
    EXPECT_EQ(count("SELECT orderInt FROM Tags WHERE uid = 'A'"), 1);
    EXPECT_EQ(count("SELECT orderInt FROM Tags WHERE uid = 'C'"), 0);
    // Dropping a tag on its own place writes nothing.
    settleDatabase(svc);
    // Taken after the settle, so that the first drop's own request isn't mistaken for one of the
    // second.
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
    // With the sync run held, the first collapse write stays unfinished, and the toggles that
    // follow meet a running write.
    sync->holdRuns = true;
    bloc.add(UpdateTagCollapsedEvent{"A", true});
    ASSERT_TRUE(waitUntil([&] { return sync->requests.size() == 1; }));
    // True is being written while false, true, false arrive. Only the last value is kept for the
    // next write, so four toggles end in two writes: true, then false.
    bloc.add(UpdateTagCollapsedEvent{"A", false});
    bloc.add(UpdateTagCollapsedEvent{"A", true});
    bloc.add(UpdateTagCollapsedEvent{"A", false});
    pump();
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument in two.
    EXPECT_FALSE((loaded<TagsBloc, LoadedTagsState>(bloc)->tags.first().collapsed)); // shown at once
    // Switched off before the release, or the second write's sync would be held in its turn and
    // the writes would never become idle.
    sync->holdRuns = false;
    sync->release();
    ASSERT_TRUE(waitUntil([&] { return bloc.collapseWritesIdle(); }));
    EXPECT_EQ(sync->requests.size(), 2u); // the first value and the last one
    // Read through the service and not from the state, which showed false before anything of it
    // was stored.
    auto reread = tagsService->getTags();
    const QList<TagElement> stored = test::waitFor(std::move(reread));
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.first().collapsed);
}

// A read begun before a drop showed is read again once, when the last drop's write has ended (at
// once when none runs); a read begun after it shows what it read.
TEST(DropWrites, AReadBegunBeforeADropIsReadAgainOnceTheWritesHaveEnded) {
    // One counter for the reader given to the constructor, one for a reader passed along with a
    // single question.
    int holderReads = 0, columnReads = 0;
    DropWrites drops([&] { ++holderReads; });
    // Stands for a read that begins before either drop shows; its answer stays stale from then on.
    const quint64 before = drops.mark();
    {
        DropWrites::Write first = drops.shown();
        DropWrites::Write second = drops.shown();
        // Asked twice on purpose: two refusals without a reader of their own must fold into a
        // single holder read, which the count of 1 below checks.
        EXPECT_FALSE(drops.mayShow(before));
        EXPECT_FALSE(drops.mayShow(before));
        EXPECT_FALSE(drops.mayShow(before, [&] { ++columnReads; }));
        first.end();
        // Ending the same write again must change nothing. Were it counted, it would stand in for
        // the second write and start the reads too early.
        first.end();
        EXPECT_EQ(holderReads + columnReads, 0) << "a write still runs";
    }
    // The second write was never ended by hand: leaving the scope ended it, and as the last one
    // running it set off both waiting reads.
    EXPECT_EQ(holderReads, 1);
    EXPECT_EQ(columnReads, 1);
    EXPECT_FALSE(drops.mayShow(before, [&] { ++columnReads; })) << "no write runs: read again at once";
    EXPECT_EQ(columnReads, 2);
    // A mark taken now lies after both drops, so what is read from here may show and no further
    // read is started.
    EXPECT_TRUE(drops.mayShow(drops.mark()));
    EXPECT_EQ(holderReads, 1);
}
