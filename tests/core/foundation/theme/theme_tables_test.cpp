// The colour tables are kept as JSON beside the theme code and compiled in through a generated
// header. These tests read the JSON files themselves and compare every value with what the
// palettes answer, so an edit of the JSON without regenerating the header shows up here.
#include "core/theme/app_palette.h"
#include "core/theme/resources/theme_resource.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace vel;

namespace {

// The theme resources folder of the source tree, found from this file's path.
QString resourcesDir() {
    // __FILE__ holds the path as it was passed to the compiler, so it may be absolute or relative.
    const QString self = QString::fromUtf8(__FILE__);
    // The root is found by cutting off as many characters as this suffix has, without comparing
    // them. If the test file moves or is renamed, the suffix must change with it.
    const QString suffix = "tests/core/foundation/theme/theme_tables_test.cpp";
    QString root = self.left(self.size() - suffix.size());
    if (QFileInfo(root).isRelative())
        root = QCoreApplication::applicationDirPath() + "/../" + root; // relative to the build folder
    return root + "src/core/theme/resources/";
}

// A missing file and invalid JSON both give an empty object, which the tests take as the sign to
// skip.
QJsonObject load(const QString &name) {
    QFile f(resourcesDir() + name);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Null means that no colour is defined. Other values are read as hexadecimal ARGB, and fromRgba
// keeps the alpha that fromRgb would drop: "80FF0000" is red with alpha 128. Text that is not a
// number gives 0, transparent black.
std::optional<QColor> parse(const QJsonValue &v) {
    if (v.isNull()) return std::nullopt;
    return QColor::fromRgba(v.toString().toUInt(nullptr, 16));
}

// Links the look names in the JSON to settings. A look missing here makes at() throw, so a new one
// has to be added in both places.
const std::map<QString, ThemeModeSetting> kLooks = {
        {"gray", ThemeModeSetting::gray},     {"coffee", ThemeModeSetting::coffee},
        {"orange", ThemeModeSetting::orange}, {"purple", ThemeModeSetting::purple},
        {"blue", ThemeModeSetting::blue},     {"sea", ThemeModeSetting::sea},
        {"forest", ThemeModeSetting::forest}, {"midnight", ThemeModeSetting::midnight},
};

} // namespace

TEST(ThemeTables, RoleDefaultsAndFallbackPalettesMatchTheJson) {
    const QJsonObject doc = load("color_roles.json");
    if (doc.isEmpty()) GTEST_SKIP() << "source tree not found from " << resourcesDir().toStdString();
    const QJsonArray roles = doc.value("roles").toArray();
    // Equal counts catch a role that has been added on one side only; the name lookup below then
    // catches renamed ones.
    ASSERT_EQ(roles.size(), kAppColorRoleCount);
    for (const QJsonValue &r : roles) {
        const QString name = r["name"].toString();
        const auto role = appColorRoleFromName(name);
        ASSERT_TRUE(role) << name.toStdString();
        // Both sides are optional, so a null in the JSON must match a role without a default.
        EXPECT_EQ(lightDefault(*role), parse(r["light"])) << name.toStdString();
        EXPECT_EQ(darkDefault(*role), parse(r["dark"])) << name.toStdString();
    }
    const QJsonArray fields = doc.value("paletteFields").toArray();
    ASSERT_EQ(fields.size(), AppPalette::kFieldCount);
    for (int i = 0; i < fields.size(); ++i) {
        // Fields are matched by position, so the JSON array must keep the order of
        // AppPalette::Field. The names serve only as failure messages here.
        const auto f = static_cast<AppPalette::Field>(i);
        // Palette fields must have a colour in both variants: the parsed value is dereferenced, so
        // null is not allowed here, unlike in the roles.
        EXPECT_EQ(AppPalette::lightFallback().field(f), *parse(fields[i]["light"]))
                << fields[i]["name"].toString().toStdString();
        EXPECT_EQ(AppPalette::darkFallback().field(f), *parse(fields[i]["dark"]))
                << fields[i]["name"].toString().toStdString();
    }
}

TEST(ThemeTables, EveryColouredLookMatchesTheJson) {
    const QJsonObject doc = load("colored_themes.json");
    if (doc.isEmpty()) GTEST_SKIP() << "source tree not found from " << resourcesDir().toStdString();
    for (const QJsonValue &lookValue : doc.value("looks").toArray()) {
        const QJsonObject look = lookValue.toObject();
        const QString name = look["name"].toString();
        SCOPED_TRACE(name.toStdString());
        // The look's own named colours; the mappings below refer to them by name instead of
        // repeating values.
        const QJsonObject base = look["colors"].toObject();
        const bool darkBased = look["base"].toString() == "dark";
        const AppPalette &p = AppPalette::of(ThemeResource::forSetting(kLooks.at(name)));
        EXPECT_EQ(p.isDark(), darkBased);
        // Here fields are given by name, so their positions in the other file are turned into enum
        // values.
        QHash<QString, int> fieldIndex;
        const QJsonArray fields = load("color_roles.json").value("paletteFields").toArray();
        for (int i = 0; i < fields.size(); ++i) fieldIndex.insert(fields[i]["name"].toString(), i);
        int named = 0;
        for (const QJsonValue &m : doc.value("paletteColors").toArray()) {
            const QColor expected = *parse(base[m["base"].toString()]);
            for (const QJsonValue &fieldName : m["fields"].toArray()) {
                // QHash::value() returns 0 for an unknown key, which would silently compare the
                // first field instead.
                ASSERT_TRUE(fieldIndex.contains(fieldName.toString())) << fieldName.toString().toStdString();
                EXPECT_EQ(p.field(static_cast<AppPalette::Field>(fieldIndex.value(fieldName.toString()))), expected)
                        << fieldName.toString().toStdString();
                ++named;
            }
        }
        // The count also keeps an empty or shortened list from passing without checks.
        EXPECT_EQ(named, 26); // the other four keep the base palette's values
        size_t count = 0;
        for (const QJsonValue &m : doc.value("roleColors").toArray()) {
            const QJsonObject entry = m.toObject();
            QJsonObject source;
            // A role's colour comes from one of three places: shared by all looks, given for this
            // look by name, or chosen by whether the look builds on the dark or the light palette.
            if (entry.contains("all")) source = entry["all"].toObject();
            else if (entry.contains("perLook")) source = entry["perLook"].toObject()[name].toObject();
            else source = entry[darkBased ? "dark" : "light"].toObject();
            QColor expected =
                    source.contains("argb") ? *parse(source["argb"]) : *parse(base[source["base"].toString()]);
            // Alpha is applied last, on top of either a literal colour or a named one, so one base
            // colour can serve several roles at different strengths.
            if (source.contains("alpha")) expected = withAlpha(expected, source["alpha"].toDouble());
            for (const QJsonValue &roleName : entry["roles"].toArray()) {
                const auto role = appColorRoleFromName(roleName.toString());
                ASSERT_TRUE(role) << roleName.toString().toStdString();
                EXPECT_EQ(p.color(*role), expected) << roleName.toString().toStdString();
                ++count;
            }
        }
        EXPECT_EQ(count, 265u);
        // Compared with the number of roles checked above, this catches a palette that holds
        // colours the JSON does not list.
        EXPECT_EQ(p.colors().size(), 265u);
    }
}
