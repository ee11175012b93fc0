/*
 * Checks what the numeric task status codes mean across the program: their names, the rule sets
 * built on them, titles in four languages, icons, colour roles and badge descriptions. The colour
 * tests go in two steps, from code to role name and from role name to colour through a palette
 * lookup, so a stub can stand in for a real palette. The last tests fix enumeration positions and
 * repeat the colour checks with the built-in palettes.
 */
#include "core/helpers/enums.h"
#include "core/helpers/statuses.h"
#include "core/helpers/task_helper.h"
#include "core/l10n/app_localizations.h"

#include <gtest/gtest.h>

using namespace vel;

TEST(Statuses, NamesOfEveryCodeAndUnknownOnes) {
    // Codes 2 and 10 are not assigned. An unknown code keeps its number in the name, so it can
    // still be recognised.
    const std::pair<int, const char *> cases[] = {{0, "notBegin"}, {1, "completed"},    {2, "unknown(2)"},
                                                  {3, "note"},     {4, "inWork"},       {5, "readyToApprove"},
                                                  {6, "paused"},   {7, "canceled"},     {8, "rejected"},
                                                  {9, "refine"},   {10, "unknown(10)"}, {-1, "unknown(-1)"}};
    for (const auto &[code, name] : cases) EXPECT_EQ(Statuses::nameOf(code), QString::fromLatin1(name)) << code;
}

TEST(Statuses, RuleSets) {
    // The range runs past both ends of the assigned codes, so unknown values must fall into none
    // of the sets. Hidden and terminal are the same set, 1, 5, 7 and 8; the customer's set is the
    // smaller 1 and 7.
    for (int code = -1; code <= 11; ++code) {
        const bool hidden = code == 1 || code == 5 || code == 7 || code == 8;
        EXPECT_EQ(Statuses::isHiddenForPerformer(code), hidden) << code;
        EXPECT_EQ(Statuses::isTerminal(code), hidden) << code;
        EXPECT_EQ(Statuses::isCustomerCompleted(code), code == 1 || code == 7) << code;
        EXPECT_EQ(Statuses::isReadyOrRejected(code), code == 5 || code == 8) << code;
    }
    // Handed in for approval: gone from the performer's open work, still open for the customer.
    EXPECT_TRUE(Statuses::isHiddenForPerformer(5));
    EXPECT_FALSE(Statuses::isCustomerCompleted(5));
}

TEST(TaskHelperTitles, FourLanguages) {
    struct Case {
        int code;
        const char *en, *es, *pt, *ru;
    };
    // Code 2 has no row because it has no title; it is checked separately below.
    const Case cases[] = {
            {0, "Not Started", "No iniciado", "Não iniciado", "Не началось"},
            {1, "Completed", "Completado", "Concluído", "Завершено"},
            {3, "Note", "Nota", "Nota", "Заметка"},
            {4, "In progress", "En progreso", "Em andamento", "В работе"},
            {5, "Ready for approval", "Listo para aprobar", "Pronto para aprovar", "Готово к сдаче"},
            {6, "Postponed", "Aplazado", "Adiado", "Отложено"},
            {7, "Canceled", "Cancelado", "Cancelado", "Отменено"},
            {8, "Rejected", "Rechazado", "Rejeitado", "Отклонено"},
            {9, "For revision", "En revisión", "Em revisão", "На доработку"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TaskHelper::statusTitle(c.code, "en"), QString::fromUtf8(c.en));
        EXPECT_EQ(TaskHelper::statusTitle(c.code, "es"), QString::fromUtf8(c.es));
        EXPECT_EQ(TaskHelper::statusTitle(c.code, "pt"), QString::fromUtf8(c.pt));
        EXPECT_EQ(TaskHelper::statusTitle(c.code, "ru"), QString::fromUtf8(c.ru));
        EXPECT_EQ(TaskHelper::statusTitle(c.code, "de"), QString::fromUtf8(c.en)); // otherwise English
    }
    // No status and an unassigned code both give an empty title, not the fallback language or an
    // "unknown" text.
    EXPECT_EQ(TaskHelper::statusTitle(std::nullopt, "en"), QString());
    EXPECT_EQ(TaskHelper::statusTitle(2, "ru"), QString());
    EXPECT_EQ(TaskHelper::statusTitle(12, "en"), QString());

    // Without a language argument the title follows the current language.
    const ScopedLanguage portuguese("pt");
    EXPECT_EQ(TaskHelper::statusTitle(7), QStringLiteral("Cancelado"));
    EXPECT_EQ(TaskHelper::statusTitle(3), QStringLiteral("Nota"));
}

TEST(TaskHelperIcons, PathsRolesAndFilters) {
    EXPECT_EQ(TaskHelper::statusIconPath(0), QString());
    EXPECT_EQ(TaskHelper::statusIconPath(1), TaskHelper::statusIconPath(5)); // same picture
    EXPECT_EQ(TaskHelper::statusIconPath(9), QStringLiteral("assets/icons/statuses_new/new_status_revision.svg"));
    // No role means that the icon is drawn without a colour filter, which holds for assigned codes
    // such as 1 and 7 as well as for unknown ones.
    for (int code : {0, 1, 3, 6, 7, 2, 10}) EXPECT_FALSE(taskStatusColorFilterRole(code).has_value()) << code;
    EXPECT_EQ(*taskStatusColorFilterRole(4), QStringLiteral("taskStatusProgress"));
    EXPECT_EQ(*taskStatusColorFilterRole(5), QStringLiteral("taskStatusReady"));
    EXPECT_EQ(*taskStatusColorFilterRole(8), QStringLiteral("taskStatusRejected"));
    EXPECT_EQ(*taskStatusColorFilterRole(9), QStringLiteral("taskStatusRevision"));
    // In contrast to the filter role, the icon role has a general fallback: code 1 has no filter
    // but still gets a role here.
    EXPECT_EQ(TaskHelper::statusIconColorRole(1), QStringLiteral("taskHelperIcon"));
    EXPECT_EQ(TaskHelper::statusIconColorRole(5), QStringLiteral("taskStatusReady"));

    // Gives green for a single role and black for the rest, so a green result proves that code 5
    // asked for exactly that role.
    const PaletteLookup palette = [](const QString &role) {
        return role == QLatin1String("taskStatusReady") ? QColor(0xff00ff00) : QColor(0xff000000);
    };
    EXPECT_EQ(taskStatusColorFilter(palette, 5), QColor(0xff00ff00));
    // A code without a role yields no colour at all, although the stub would answer any name.
    EXPECT_FALSE(taskStatusColorFilter(palette, 1).has_value());
}

TEST(TaskHelperIcons, BadgeFramesAndRepeatMark) {
    // Status 0 has no icon, but the badge still has its full size and border role, so the layout
    // does not change.
    const auto empty = describeStatusBadge(0);
    EXPECT_TRUE(empty.iconPath.isEmpty());
    EXPECT_EQ(empty.totalSize, QSize(24, 24));
    EXPECT_EQ(empty.borderRole, QStringLiteral("repeatBadgeBorder"));
    EXPECT_FALSE(empty.repeat);
    EXPECT_TRUE(empty.repeatMarkPath.isEmpty());

    // A 20 by 20 size leads to a total of 24 by 24, the same as with the defaults. The explicit
    // colour is stored next to the role, and the final flag selects the dark repeat mark.
    const auto repeat = describeStatusBadge(4, true, QSize(20, 20), QColor(Qt::red), true);
    EXPECT_EQ(repeat.totalSize, QSize(24, 24));
    EXPECT_EQ(repeat.repeatMarkPath, QStringLiteral("assets/icons/statuses_new/new_status_repeat_dark.svg"));
    EXPECT_EQ(repeat.borderColor, QColor(Qt::red));
    EXPECT_EQ(describeStatusBadge(4, true).repeatMarkPath,
              QStringLiteral("assets/icons/statuses_new/new_status_repeat.svg"));
}

// Pins the positions of enumerators, so reordering or inserting one ahead of these fails here.
TEST(SharedEnumerations, OrderAndNames) {
    EXPECT_EQ(indexOf(EntityType::mainData), 7);
    EXPECT_EQ(entityTypeName(EntityType::cards), QStringLiteral("cards"));
    EXPECT_EQ(indexOf(BoardUserRole::reader), 2);
    EXPECT_EQ(boardUserRoleFromName("writer"), BoardUserRole::writer);
    EXPECT_EQ(indexOf(EditableType::name), 0);
    EXPECT_EQ(indexOf(TaskBufferStatus::cut), 0);
    EXPECT_EQ(indexOf(TaskBufferStatus::empty), 2);
}

#include "core/theme/app_palette.h"

TEST(TaskHelperIcons, FiltersFromTheBuiltInPalettes) {
    // Pointers are used because a braced list cannot hold references. Expected colours are read
    // from the palette itself, so a changed shade does not break the test.
    for (const AppPalette *palette : {&AppPalette::lightFallback(), &AppPalette::darkFallback()}) {
        EXPECT_EQ(taskStatusColorFilter(*palette, 4), palette->optionalColor(AppColorRole::taskStatusProgress));
        EXPECT_EQ(taskStatusColorFilter(*palette, 9), palette->optionalColor(AppColorRole::taskStatusRevision));
        EXPECT_FALSE(taskStatusColorFilter(*palette, 1).has_value());
        const auto lookup = paletteLookup(*palette);
        // The lookup returns a plain colour, not an optional; a missing colour and an unknown role
        // name both become transparent.
        EXPECT_EQ(lookup("repeatBadgeBorder"),
                  palette->optionalColor(AppColorRole::repeatBadgeBorder).value_or(QColor(Qt::transparent)));
        EXPECT_EQ(lookup("noSuchRole"), QColor(Qt::transparent));
    }
}
