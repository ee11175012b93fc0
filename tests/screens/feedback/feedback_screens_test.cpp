// Pictures of the feedback banner and the rated feedback sheet in light and dark, English and
// Russian: <VELORA_SCREENS_DIR or build/screens/kit>/feedback_<theme>_<lang>.png.
#include "core/l10n/app_localizations.h"
#include "core/theme/theme_manager.h"
#include "screens/feedback/feedback_bottom_sheet.h"
#include "screens/feedback/help_us_become_better_banner.h"
#include "screens/widgets/kit/kit_style.h"
#include "support/render.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::feedback;

// The two loops give four pictures, for example feedback_dark_ru.png. The one check is that the
// file gets saved, so a change in looks has to be found by eye.
TEST(Screens, FeedbackBannerAndSheet) {
    for (const bool dark : {true, false}) {
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
            // Set before any widget is built, because kit::role reads the colours for the palettes
            // below once. The lambda copies dark, since it stays installed after this turn of the
            // loop.
            ThemeManager::instance().setSystemDarkProvider([dark] { return dark; });
            // Declared before the page, so the language is put back after the page and its
            // children are gone.
            ScopedLanguage scoped(lang);
            QWidget page;
            page.setAutoFillBackground(true);
            QPalette pal = page.palette();
            pal.setColor(QPalette::Window, kit::role(AppColorRole::secondaryPageBackground, Qt::white));
            page.setPalette(pal);
            auto *col = new QVBoxLayout(&page);
            auto *banner = new HelpUsBecomeBetterBanner(std::nullopt, QMargins(16, 8, 16, 8), &page);
            banner->setCanShowFeedback(true);
            col->addWidget(banner);
            // The three callbacks stay empty because nothing is sent here.
            auto *sheet = new FeedbackBottomSheet({}, {}, {}, &page);
            sheet->setAutoFillBackground(true);
            QPalette sp = sheet->palette();
            sp.setColor(QPalette::Window, kit::role(AppColorRole::pageBackground, Qt::white));
            sheet->setPalette(sp);
            // A rating brings up the comment section, so this makes the typed text below part of
            // the picture.
            sheet->setRating(3);
            sheet->commentField()->setPlainText(QStringLiteral("Dark mode for the calendar"));
            col->addWidget(sheet);
            col->addStretch(1);
            page.resize(440, 720);
            page.show();
            test::pump(10);
            QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
            page.render(&image);
            const QString path = test::kitScreensDir() +
                    QStringLiteral("/feedback_%1_%2.png")
                            .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), lang);
            EXPECT_TRUE(image.save(path)) << path.toStdString();
        }
    }
    // Drops the last lambda, which would answer "light" to tests running later in the same
    // process.
    ThemeManager::instance().setSystemDarkProvider({});
}
