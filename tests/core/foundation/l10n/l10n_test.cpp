/*
 * Checks the translation catalogues against each other, the plural rules that choose a form, and
 * the calls that find the current language. The JSON files are read straight from the Qt resources
 * and compared with English as the reference, then the same texts are asked for through
 * AppLocalizations. The current language is shared state: ScopedLanguage changes it for a block
 * and restores it, so the localization test starts by clearing it and ends by checking that it is
 * empty again.
 */
#include "core/errors/errors.h"
#include "core/l10n/app_localizations.h"
#include "core/l10n/language_helper.h"
#include "core/l10n/plural_rules.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <gtest/gtest.h>

using namespace vel;

namespace {
// A file that cannot be opened or parsed gives an empty object. EXPECT is used for the open
// because ASSERT needs a function returning void, so callers have to cope with the empty result.
QJsonObject catalogueJson(const QString &lang) {
    QFile f(":/l10n/" + lang + ".json");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << lang.toStdString();
    return QJsonDocument::fromJson(f.readAll()).object();
}
} // namespace

TEST(Catalogues, EveryLanguageHoldsTheSameKeysAndForms) {
    const QJsonObject en = catalogueJson("en");
    // An empty English catalogue would leave the key loop below with nothing to check, and the
    // test could pass on nothing.
    ASSERT_FALSE(en.isEmpty());
    for (const QString lang : {"es", "pt", "ru"}) {
        SCOPED_TRACE(lang.toStdString());
        const QJsonObject other = catalogueJson(lang);
        // QJsonObject returns its keys sorted, so the order of entries in the files does not
        // matter.
        EXPECT_EQ(other.keys(), en.keys());
        for (const QString &key : en.keys()) {
            // A plain text stays plain, a plural message stays plural with at least one and other.
            ASSERT_EQ(other.value(key).isObject(), en.value(key).isObject()) << key.toStdString();
            if (other.value(key).isObject()) {
                EXPECT_TRUE(other.value(key).toObject().contains("other")) << key.toStdString();
                EXPECT_TRUE(other.value(key).toObject().contains("one")) << key.toStdString();
            } else {
                EXPECT_FALSE(other.value(key).toString().isEmpty()) << key.toStdString();
            }
        }
        // Compares the loaded catalogue with the JSON, so that a key lost while loading is noticed
        // too.
        EXPECT_EQ(lookupAppLocalizations(lang).keys().size(), en.size());
    }
    // Russian plural messages carry all four categories.
    const QJsonObject ru = catalogueJson("ru");
    for (const QString &key : ru.keys())
        if (ru.value(key).isObject()) {
            for (const char *c : {"one", "few", "many", "other"})
                EXPECT_TRUE(ru.value(key).toObject().contains(c)) << key.toStdString() << " " << c;
        }
}

TEST(PluralRules, CategoriesByLanguage) {
    struct Case {
        const char *lang;
        qint64 n;
        PluralCategory c;
    };
    // The table sits on the edges of the rules. In Russian the last two digits go before the last
    // one: 21 is one but 11 and 111 are many, 122 is few but 112 is many. Spanish uses many for
    // whole millions, so 1000000 and 1000001 differ, and 0 is other. Portuguese counts 0 as one.
    const Case cases[] = {
            {"en", 0, PluralCategory::other},      {"en", 1, PluralCategory::one},
            {"en", 2, PluralCategory::other},      {"es", 1, PluralCategory::one},
            {"es", 0, PluralCategory::other},      {"es", 1000000, PluralCategory::many},
            {"es", 2000000, PluralCategory::many}, {"es", 1000001, PluralCategory::other},
            {"pt", 0, PluralCategory::one},        {"pt", 1, PluralCategory::one},
            {"pt", 2, PluralCategory::other},      {"pt", 3000000, PluralCategory::many},
            {"ru", 1, PluralCategory::one},        {"ru", 21, PluralCategory::one},
            {"ru", 11, PluralCategory::many},      {"ru", 111, PluralCategory::many},
            {"ru", 2, PluralCategory::few},        {"ru", 24, PluralCategory::few},
            {"ru", 12, PluralCategory::many},      {"ru", 14, PluralCategory::many},
            {"ru", 5, PluralCategory::many},       {"ru", 0, PluralCategory::many},
            {"ru", 112, PluralCategory::many},     {"ru", 122, PluralCategory::few},
    };
    for (const Case &c : cases) EXPECT_EQ(pluralCategory(QString(c.lang), c.n), c.c) << c.lang << " " << c.n;
    // A fraction gets other, a category that none of the whole numbers gives for Russian in the
    // table.
    EXPECT_EQ(pluralCategory(QString("ru"), 1.5), PluralCategory::other);
}

TEST(Catalogues, PluralAndPlainMessages) {
    const AppLocalizations ru = lookupAppLocalizations("ru");
    // These counts fall into two categories, one (1, 21) and many (5, 11, 112), which share the
    // same word here; few, checked next, has its own.
    for (qint64 n : {1, 5, 11, 21, 112}) EXPECT_EQ(ru.peopleCount(n), QString::number(n) + " человек") << n;
    EXPECT_EQ(ru.peopleCount(2), "2 человека");
    EXPECT_EQ(ru.peopleCount(22), "22 человека");
    // The plural form covers the whole sentence, not just the noun: 21 and 1 take "Каждый", 3 and
    // 5 take "Каждые".
    EXPECT_EQ(ru.task_creation_repeat_days(21), "Каждый 21 день");
    EXPECT_EQ(ru.task_creation_repeat_days(1), "Каждый 1 день");
    EXPECT_EQ(ru.task_creation_repeat_days(3), "Каждые 3 дня");
    EXPECT_EQ(ru.task_creation_repeat_days(5), "Каждые 5 дней");
    // This message gives the word alone, without the number.
    EXPECT_EQ(ru.repeat_interval_week(1), "неделю");
    // Called without a count, the message uses one. Russian prints the number, while Spanish below
    // leaves it out.
    EXPECT_EQ(ru.task_creation_repeat_years(), "Каждый 1 год");
    // Zero takes the singular in Portuguese and the plural in English on the next line.
    EXPECT_EQ(lookupAppLocalizations("pt").workCount(0), "0 espaço de trabalho");
    EXPECT_EQ(lookupAppLocalizations("en").workCount(0), "0 workspaces");
    EXPECT_EQ(lookupAppLocalizations("en").task_creation_repeat_weeks(1), "Every week");
    EXPECT_EQ(lookupAppLocalizations("es").task_creation_repeat_months(4), "Cada 4 meses");
    EXPECT_EQ(lookupAppLocalizations("es").task_creation_repeat_years(), "Cada año");
    EXPECT_EQ(lookupAppLocalizations("en").remote_business_training_hours(1), "1 hour of training");
    EXPECT_EQ(lookupAppLocalizations("pt").cards(), "Cartões");
    EXPECT_EQ(lookupAppLocalizations("es").add(), "Agregar");
    EXPECT_EQ(ru.urgently(), "Срочно");
    // An unknown key comes back as its own text instead of throwing.
    EXPECT_EQ(ru.text("no_such_key"), "no_such_key");
}

TEST(Localization, DelegateAndCurrentLanguage) {
    EXPECT_FALSE(AppLocalizationsDelegate::isSupported(QString("de")));
    EXPECT_TRUE(AppLocalizationsDelegate::isSupported(QString("pt")));
    EXPECT_TRUE(AppLocalizationsDelegate::isSupported(QLocale(QLocale::Portuguese, QLocale::Brazil)));
    // The country part is ignored: Brazilian Portuguese loads the plain "pt" catalogue.
    EXPECT_EQ(AppLocalizationsDelegate::load(QLocale(QLocale::Portuguese, QLocale::Brazil)).localeName(), "pt");
    // The direct lookup is strict about unknown languages, whereas ScopedLanguage with the same
    // "de" below ends up in English.
    EXPECT_THROW(lookupAppLocalizations("de"), ArgumentError);
    EXPECT_EQ(AppLocalizations::supportedLanguages(), QStringList({"en", "es", "pt", "ru"}));

    // A language left set elsewhere would keep the next call from throwing.
    clearCurrentLanguage();
    EXPECT_THROW(localization(), StateError);
    // Written out as try and catch because the message is compared as well; FAIL() covers the case
    // where nothing is thrown.
    try {
        LocalizationHelper::getLocalizations();
        FAIL();
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), "Localizations not found. Ensure localization is initialized properly.");
    }
    {
        ScopedLanguage ru("ru");
        EXPECT_EQ(localization().date(), "Дата");
        EXPECT_EQ(LocalizationHelper::getLanguageName(), "ru");
        {
            // The inner scope hides the outer one and must put "ru" back at its closing brace, not
            // clear the language.
            ScopedLanguage unknown("de");
            EXPECT_EQ(localization().localeName(), "en");
        }
        EXPECT_EQ(localization().localeName(), "ru");
    }
    EXPECT_TRUE(currentLanguage().isEmpty());
}

TEST(LanguageHelper, ServerNames) {
    // Server names are matched without regard to case, and an unknown name such as "german"
    // becomes English in both directions.
    EXPECT_EQ(LanguageHelper::fromServerLanguage("Russian"), "ru");
    EXPECT_EQ(LanguageHelper::fromServerLanguage("RUSSIAN"), "ru");
    EXPECT_EQ(LanguageHelper::fromServerLanguage("german"), "en");
    EXPECT_EQ(LanguageHelper::toServerLanguage("PT"), "portuguese");
    EXPECT_EQ(LanguageHelper::toServerLanguage("de"), "english");
    EXPECT_EQ(LanguageHelper::toServerLanguage("RU"), "russian");
    // Unlike toServerLanguage(), this call does not recognise the upper-case code and answers with
    // English.
    EXPECT_EQ(LocalizationHelper::getFullLanguageName("RU"), "english");
    EXPECT_EQ(LocalizationHelper::getFullLanguageName("es"), "spanish");
    const QList<LanguageHelper::Language> list = {{"en", "English"}, {"ru", "Русский"}};
    EXPECT_EQ(LanguageHelper::getSelectedLanguage(list, "ru"), QString("Русский"));
    // A language missing from the list gives no value, so the caller has to handle that case
    // itself.
    EXPECT_FALSE(LanguageHelper::getSelectedLanguage(list, "pt"));
}
