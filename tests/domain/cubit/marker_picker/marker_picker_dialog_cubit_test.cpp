// The colour marker picker's state over the markers of a real file: search, selection, reloads
// on a new marker, overtaken loads, and the one add-marker dialog.

#include "../../../data/services/boards/boards_fixture.h"

#include "data/services/markers_service/markers_service_impl.h"
#include "domain/cubit/marker_picker/marker_picker_dialog_cubit.h"
#include "domain/stream/event_buses.h"
#include "support/gate.h"

using namespace vel;
using namespace vel::test;

namespace {

// The real markers service; a load waits at the gate of its turn while the test holds it.
class HeldMarkers final : public MarkersService {
public:
    explicit HeldMarkers(std::shared_ptr<MarkersService> real) : _real(std::move(real)) {}
    std::vector<Gate> gates; // the n-th load waits at gates[n] when there is one
    int loads = 0;
    QCoro::Task<std::optional<QList<MarkerElement>>> getMarkers() override { return _real->getMarkers(); }
    QCoro::Task<std::optional<QList<MarkerElement>>> getMarkersForPicker() override {
        const int n = loads++;
        auto read = _real->getMarkersForPicker();
        auto list = co_await std::move(read);
        if (n < int(gates.size())) co_await gates[n];
        co_return list;
    }
    QCoro::Task<QList<MarkerModel>> getAllColorHexes(QString login) override { return _real->getAllColorHexes(login); }
    QCoro::Task<bool> addOrUpdateMarker(QString name, QString login, bool upper, std::optional<MarkerElement> edited,
                                        std::optional<QString> text, std::optional<QString> back) override {
        return _real->addOrUpdateMarker(name, login, upper, edited, text, back);
    }
    QCoro::Task<bool> updateMarkerOrders(std::vector<std::pair<QString, qint64>> orders) override {
        return _real->updateMarkerOrders(std::move(orders));
    }
    QCoro::Task<bool> deleteMarker(QString uid) override { return _real->deleteMarker(uid); }

private:
    std::shared_ptr<MarkersService> _real;
};

class MarkerPickerState : public BoardsTest {
protected:
    void SetUp() override {
        BoardsTest::SetUp();
        markers = std::make_shared<HeldMarkers>(
                std::make_shared<MarkersServiceImpl>(svc, std::make_shared<MarkersHelper>(svc, users)));
    }
    void marker(const char *uid, const char *name, int order) {
        MarkerModel m;
        m.uid = QString::fromLatin1(uid);
        m.creatorEmail = kBoardsMe;
        m.name = QString::fromUtf8(name);
        m.orderInt = order;
        m.backColor = QStringLiteral("#E53935");
        insert(MarkerModel::tableName, m.toMap());
    }
    static MarkerElement element(const char *uid, const char *name) {
        MarkerElement m;
        m.uid = QString::fromLatin1(uid);
        m.name = QString::fromUtf8(name);
        return m;
    }
    static QStringList uids(const MarkerPickerDialogCubit &c) {
        QStringList out;
        if (const auto *l = std::get_if<MarkerPickerLoaded>(&c.state()))
            for (const auto &m : l->markers) out << m.uid;
        return out;
    }
    std::shared_ptr<HeldMarkers> markers;
};

TEST_F(MarkerPickerState, SearchAndSelectionWorkOnTheLoadedMarkers) {
    marker("M1", "Важно", 3);
    marker("M2", "Later", 2);
    marker("M3", "Home work", 1);
    markers->gates.resize(1);
    MarkerPickerDialogCubit c(markers, element("M2", "stale name"));
    // A search typed before the first load is only stored.
    c.search(QStringLiteral("  LATER "));
    EXPECT_TRUE(std::holds_alternative<MarkerPickerLoading>(c.state()));
    markers->gates[0].open();
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<MarkerPickerLoaded>(c.state()); }));
    EXPECT_EQ(uids(c), QStringList{"M2"});
    // The chosen marker is the loaded one with its uid.
    EXPECT_EQ(c.selectedMarker()->name, QStringLiteral("Later"));
    c.search(QStringLiteral("важ")); // case-blind beyond ASCII
    EXPECT_EQ(uids(c), QStringList{"M1"});
    c.search(QString());
    EXPECT_EQ(uids(c), (QStringList{"M1", "M2", "M3"}));

    int changes = 0;
    auto sub = c.listen([&](const MarkerPickerDialogState &) { ++changes; });
    c.selectMarker(element("M2", "other object, same uid"));
    pump();
    EXPECT_EQ(changes, 0);
    c.selectMarker(element("M3", "Home work"));
    EXPECT_EQ(c.selectedMarker()->uid, QStringLiteral("M3"));
    c.resetMarker();
    c.resetMarker();
    pump();
    EXPECT_FALSE(c.selectedMarker());
    EXPECT_EQ(changes, 2);
    vel::test::waitFor(c.close());
}

TEST_F(MarkerPickerState, ANewMarkerReloadsAndOnlyTheNewestOfOverlappingLoadsPublishes) {
    marker("M1", "One", 2);
    markers->gates.resize(2); // the first two loads wait
    MarkerPickerDialogCubit c(markers, element("GONE", "Deleted meanwhile"));
    marker("M2", "Two", 1);
    TasksEventBus::instance().fire<CreateColorEvent>();
    ASSERT_TRUE(waitUntil([&] { return markers->loads == 2; }));
    markers->gates[1].open();
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<MarkerPickerLoaded>(c.state()); }));
    markers->gates[0].open(); // the older load read only M1: dropped
    pump();
    EXPECT_EQ(uids(c), (QStringList{"M1", "M2"}));
    // A chosen marker that is gone from the list stays chosen.
    EXPECT_EQ(c.selectedMarker()->uid, QStringLiteral("GONE"));

    // A load that fails keeps the list.
    {
        sqlite::ScopedFault fault(1, true);
        vel::test::waitFor(c.refresh());
    }
    EXPECT_EQ(uids(c), (QStringList{"M1", "M2"}));

    c.openAddMarkerDialog();
    c.openAddMarkerDialog();
    EXPECT_TRUE(std::holds_alternative<MarkerPickerShowAddMarkerDialog>(c.state()));
    int shows = 0;
    auto sub = c.listen([&](const MarkerPickerDialogState &s) {
        shows += std::holds_alternative<MarkerPickerShowAddMarkerDialog>(s) ? 1 : 0;
    });
    c.openAddMarkerDialog();
    c.onAddDialogClosed();
    EXPECT_EQ(uids(c), (QStringList{"M1", "M2"}));
    c.openAddMarkerDialog();
    pump();
    EXPECT_EQ(shows, 1);
    vel::test::waitFor(c.close());
    // Closed: a marker created now loads nothing.
    const int loads = markers->loads;
    TasksEventBus::instance().fire<CreateColorEvent>();
    pump();
    EXPECT_EQ(markers->loads, loads);
}

} // namespace
