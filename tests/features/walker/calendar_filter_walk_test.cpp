// The walker over the calendar's filter sheet and the selectors its sections open: every switch,
// chip, section, Reset and Save, from a fresh sheet every time, over a real settings store and a
// calendar state holder with a shared project.

#include "domain/bloc/calendar/calendar_fixture.h"

#include "features/walker/ui_walker.h"
#include "screens/calendar/calendar_filter_sheet.h"
#include "screens/support/kit_window.h"

#include <QVBoxLayout>
#include "support/db_settle.h"

namespace vel::test::walker {
namespace calendar_filter_walk_test {

class FilterWalk : public CalendarFixture {
protected:
    QWidget *openSheet() {
        window.reset();
        if (calendar) vel::test::closeAndIdle(*calendar);
        calendar.reset();
        prefs = std::make_unique<TaskServiceParts>();
        CalendarCubit &c = make(&prefs->settings);
        ProjectElement p;
        p.uid = QStringLiteral("P1");
        p.name = QStringLiteral("Launch");
        p.emailCreator = kMe;
        p.emails = kMe + QStringLiteral("..ann@x.ru");
        p.users = {{.uid = QStringLiteral("U1"), .name = QStringLiteral("Ann"), .email = QStringLiteral("ann@x.ru")}};
        vel::test::waitFor(prefs->settings.setCalendarProjectFilter(kMe, {QStringLiteral("p1")}, {}));
        c.refreshSharedProjectFilter({p});
        window = std::make_unique<KitWindow>();
        const QList<MarkerElement> colors{{.uid = QStringLiteral("M1"),
                                           .name = QStringLiteral("Red"),
                                           .backgroundColor = QStringLiteral("#E5484D")}};
        auto *sheet = new calendar::CalendarFilterSheet(c, colors, colors, &prefs->settings, window->page);
        // A save closes the sheet (the dialog frame would close it).
        sheet->onClosed = [sheet] { sheet->hide(); };
        auto *l = new QVBoxLayout(window->page);
        l->addWidget(sheet);
        return window.get();
    }
    std::unique_ptr<TaskServiceParts> prefs;
    std::unique_ptr<KitWindow> window;
};

TEST_F(FilterWalk, EveryControlOfTheFilterSheetHasAnEffect) {
    std::vector<Probe> probes{{QStringLiteral("settings"), [this] {
                                   if (!prefs) return QString();
                                   const auto f = prefs->settings.getCalendarProjectFilter(kMe);
                                   return f.projects.join(QLatin1Char(',')) + QLatin1Char('|') +
                                           f.employees.join(QLatin1Char(',')) + QLatin1Char('|') +
                                           QString::number(prefs->settings.getCanShow().value_or(-1));
                               }}};
    Walker w({}, probes);
    Screen s;
    s.name = QStringLiteral("calendar filter");
    s.open = [this] { return openSheet(); };
    s.close = [this] { window.reset(); };
    const auto findings = w.walk(s);
    EXPECT_TRUE(findings.empty()) << describe(findings).toStdString();
    EXPECT_GT(w.clicked().size(), 5) << w.clicked().join(QLatin1Char('\n')).toStdString();
}

} // namespace calendar_filter_walk_test
} // namespace vel::test::walker
