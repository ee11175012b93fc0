#include "date_parser/common/timezone.h"

namespace date_parser::timezone {

CalendarValue getNthWeekdayOfMonth(int year, Month month, int n, int hour, const TimeZone &zone) {
    const CalendarValue first = CalendarValue::fromFields(zone, year, int(month), 1, hour);
    const int toSunday = (7 - first.weekday()) % 7; // weekday(): Monday 1 .. Sunday 7
    return CalendarValue::fromFields(zone, year, int(month), 1 + toSunday + 7 * (n - 1), hour);
}

CalendarValue getLastWeekdayOfMonth(int year, Month month, int hour, const TimeZone &zone) {
    const CalendarValue last =
            CalendarValue::fromFields(zone, year, int(month) + 1, 0, hour); // day 0: last day of month
    const int back = last.weekday() % 7;
    return CalendarValue::fromFields(zone, year, int(month), last.day() - back, hour);
}

namespace {

DstRule usRule(int during, int non) {
    return DstRule{during, non, [](int y, const TimeZone &z) { return getNthWeekdayOfMonth(y, Month::MARCH, 2, 2, z); },
                   [](int y, const TimeZone &z) { return getNthWeekdayOfMonth(y, Month::NOVEMBER, 1, 2, z); }};
}

struct Table {
    std::map<QString, AbbrEntry> map;
    std::vector<QString> keys;
    void fixed(const char *key, int offset) {
        keys.push_back(QLatin1String(key));
        map[QLatin1String(key)] = AbbrEntry{offset, std::nullopt};
    }
    void rule(const char *key, DstRule r) {
        keys.push_back(QLatin1String(key));
        map[QLatin1String(key)] = AbbrEntry{std::nullopt, std::move(r)};
    }
};

const Table &table() {
    static const Table t = [] {
        Table t;
        t.fixed("ACDT", 630);
        t.fixed("ACST", 570);
        t.fixed("ADT", -180);
        t.fixed("AEDT", 660);
        t.fixed("AEST", 600);
        t.fixed("AFT", 270);
        t.fixed("AKDT", -480);
        t.fixed("AKST", -540);
        t.fixed("ALMT", 360);
        t.fixed("AMST", -180);
        t.fixed("AMT", -240);
        t.fixed("ANAST", 720);
        t.fixed("ANAT", 720);
        t.fixed("AQTT", 300);
        t.fixed("ART", -180);
        t.fixed("AST", -240);
        t.fixed("AWDT", 540);
        t.fixed("AWST", 480);
        t.fixed("AZOST", 0);
        t.fixed("AZOT", -60);
        t.fixed("AZST", 300);
        t.fixed("AZT", 240);
        t.fixed("BNT", 480);
        t.fixed("BOT", -240);
        t.fixed("BRST", -120);
        t.fixed("BRT", -180);
        t.fixed("BST", 60);
        t.fixed("BTT", 360);
        t.fixed("CAST", 480);
        t.fixed("CAT", 120);
        t.fixed("CCT", 390);
        t.fixed("CDT", -300);
        t.fixed("CEST", 120);
        t.rule("CET",
               DstRule{120, 60, [](int y, const TimeZone &z) { return getLastWeekdayOfMonth(y, Month::MARCH, 2, z); },
                       [](int y, const TimeZone &z) { return getLastWeekdayOfMonth(y, Month::OCTOBER, 3, z); }});
        t.fixed("CHADT", 825);
        t.fixed("CHAST", 765);
        t.fixed("CKT", -600);
        t.fixed("CLST", -180);
        t.fixed("CLT", -240);
        t.fixed("COT", -300);
        t.fixed("CST", -360);
        t.rule("CT", usRule(-300, -360));
        t.fixed("CVT", -60);
        t.fixed("CXT", 420);
        t.fixed("ChST", 600);
        t.fixed("DAVT", 420);
        t.fixed("EASST", -300);
        t.fixed("EAST", -360);
        t.fixed("EAT", 180);
        t.fixed("ECT", -300);
        t.fixed("EDT", -240);
        t.fixed("EEST", 180);
        t.fixed("EET", 120);
        t.fixed("EGST", 0);
        t.fixed("EGT", -60);
        t.fixed("EST", -300);
        t.rule("ET", usRule(-240, -300));
        t.fixed("FJST", 780);
        t.fixed("FJT", 720);
        t.fixed("FKST", -180);
        t.fixed("FKT", -240);
        t.fixed("FNT", -120);
        t.fixed("GALT", -360);
        t.fixed("GAMT", -540);
        t.fixed("GET", 240);
        t.fixed("GFT", -180);
        t.fixed("GILT", 720);
        t.fixed("GMT", 0);
        t.fixed("GST", 240);
        t.fixed("GYT", -240);
        t.fixed("HAA", -180);
        t.fixed("HAC", -300);
        t.fixed("HADT", -540);
        t.fixed("HAE", -240);
        t.fixed("HAP", -420);
        t.fixed("HAR", -360);
        t.fixed("HAST", -600);
        t.fixed("HAT", -90);
        t.fixed("HAY", -480);
        t.fixed("HKT", 480);
        t.fixed("HLV", -210);
        t.fixed("HNA", -240);
        t.fixed("HNC", -360);
        t.fixed("HNE", -300);
        t.fixed("HNP", -480);
        t.fixed("HNR", -420);
        t.fixed("HNT", -150);
        t.fixed("HNY", -540);
        t.fixed("HOVT", 420);
        t.fixed("ICT", 420);
        t.fixed("IDT", 180);
        t.fixed("IOT", 360);
        t.fixed("IRDT", 270);
        t.fixed("IRKST", 540);
        t.fixed("IRKT", 480);
        t.fixed("IRST", 210);
        t.fixed("IST", 330);
        t.fixed("JST", 540);
        t.fixed("KGT", 360);
        t.fixed("KRAST", 480);
        t.fixed("KRAT", 420);
        t.fixed("KST", 540);
        t.fixed("KUYT", 240);
        t.fixed("LHDT", 660);
        t.fixed("LHST", 630);
        t.fixed("LINT", 840);
        t.fixed("MAGST", 720);
        t.fixed("MAGT", 720);
        t.fixed("MART", -510);
        t.fixed("MAWT", 300);
        t.fixed("MDT", -360);
        t.fixed("MESZ", 120);
        t.fixed("MEZ", 60);
        t.fixed("MHT", 720);
        t.fixed("MMT", 390);
        t.fixed("MSD", 240);
        t.fixed("MSK", 180);
        t.fixed("MST", -420);
        t.rule("MT", usRule(-360, -420));
        t.fixed("MUT", 240);
        t.fixed("MVT", 300);
        t.fixed("MYT", 480);
        t.fixed("NCT", 660);
        t.fixed("NDT", -90);
        t.fixed("NFT", 690);
        t.fixed("NOVST", 420);
        t.fixed("NOVT", 420);
        t.fixed("NPT", 345);
        t.fixed("NST", -150);
        t.fixed("NUT", -660);
        t.fixed("NZDT", 780);
        t.fixed("NZST", 720);
        t.fixed("OMSST", 420);
        t.fixed("OMST", 360);
        t.fixed("PDT", -420);
        t.fixed("PET", -300);
        t.fixed("PETST", 720);
        t.fixed("PETT", 720);
        t.fixed("PGT", 600);
        t.fixed("PHOT", 780);
        t.fixed("PHT", 480);
        t.fixed("PKT", 300);
        t.fixed("PMDT", -120);
        t.fixed("PMST", -180);
        t.fixed("PONT", 660);
        t.fixed("PST", -480);
        t.rule("PT", usRule(-420, -480));
        t.fixed("PWT", 540);
        t.fixed("PYST", -180);
        t.fixed("PYT", -240);
        t.fixed("RET", 240);
        t.fixed("SAMT", 240);
        t.fixed("SAST", 120);
        t.fixed("SBT", 660);
        t.fixed("SCT", 240);
        t.fixed("SGT", 480);
        t.fixed("SRT", -180);
        t.fixed("SST", -660);
        t.fixed("TAHT", -600);
        t.fixed("TFT", 300);
        t.fixed("TJT", 300);
        t.fixed("TKT", 780);
        t.fixed("TLT", 540);
        t.fixed("TMT", 300);
        t.fixed("TVT", 720);
        t.fixed("ULAT", 480);
        t.fixed("UTC", 0);
        t.fixed("UYST", -120);
        t.fixed("UYT", -180);
        t.fixed("UZT", 300);
        t.fixed("VET", -240);
        t.fixed("VLAST", 660);
        t.fixed("VLAT", 600);
        t.fixed("VUT", 660);
        t.fixed("WAST", 120);
        t.fixed("WAT", 60);
        t.fixed("WEST", 60);
        t.fixed("WESZ", 60);
        t.fixed("WET", 0);
        t.fixed("WEZ", 0);
        t.fixed("WFT", 720);
        t.fixed("WGST", -120);
        t.fixed("WGT", -180);
        t.fixed("WIB", 420);
        t.fixed("WIT", 540);
        t.fixed("WITA", 480);
        t.fixed("WST", 780);
        t.fixed("WT", 0);
        t.fixed("YAKST", 600);
        t.fixed("YAKT", 540);
        t.fixed("YAPT", 600);
        t.fixed("YEKST", 360);
        t.fixed("YEKT", 300);
        return t;
    }();
    return t;
}

} // namespace

const std::map<QString, AbbrEntry> &TIMEZONE_ABBR_MAP() { return table().map; }
const std::vector<QString> &TIMEZONE_ABBR_KEYS() { return table().keys; }

std::optional<int> toTimezoneOffset(const QString &abbreviation, const CalendarValue &at) {
    const auto &map = TIMEZONE_ABBR_MAP();
    auto it = map.find(abbreviation);
    if (it == map.end()) return std::nullopt;
    if (it->second.fixedOffset) return it->second.fixedOffset;
    const DstRule &r = *it->second.rule;
    const int y = at.year();
    const CalendarValue start = r.dstStart(y, at.zone());
    const CalendarValue end = r.dstEnd(y, at.zone());
    if (at.isAfter(start) && !at.isAfter(end)) return r.timezoneOffsetDuringDst;
    return r.timezoneOffsetNonDst;
}

} // namespace date_parser::timezone
