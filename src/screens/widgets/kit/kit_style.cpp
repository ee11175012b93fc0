#include "screens/widgets/kit/kit_style.h"

#include "core/theme/theme_manager.h"

#include <QFile>
#include <QFontDatabase>

namespace vel::kit {

const AppPalette &palette() { return AppPalette::of(ThemeManager::instance().theme()); }

bool isDark() { return palette().isDark(); }

QColor role(AppColorRole r, QColor fallback) { return palette().optionalColor(r).value_or(fallback); }

QColor withOpacity(QColor c, double opacity) {
    c.setAlphaF(std::clamp(c.alphaF() * opacity, 0.0, 1.0));
    return c;
}

QColor primaryColor() { return ThemeManager::instance().theme().primaryColor; }
QColor iconColor() { return ThemeManager::instance().theme().iconColor; }
QColor hintColor() { return palette().textFieldHint(); }
QColor surfaceColor() { return ThemeManager::instance().theme().colorScheme.surface; }
QColor textColor() { return ThemeManager::instance().theme().bodyTextColor; }

QFont kitFont(double pixelSize, int weight) {
    installKitFonts();
    QFont f(QStringLiteral("Sf-Pro"));
    f.setFamilies({QStringLiteral("Sf-Pro"), QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void installKitFonts() {
    static bool done = false;
    if (done) return;
    done = true;
    if (!QFontDatabase::families().contains(QStringLiteral("DejaVu Sans"))) {
        for (const char *file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
            const QString path = QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QLatin1String(file);
            if (QFile::exists(path)) QFontDatabase::addApplicationFont(path);
        }
    }
    const QStringList fallback{QStringLiteral("DejaVu Sans")};
    for (const char *family : {"Sf-Pro", "SF Pro", "Inter"})
        QFont::insertSubstitutions(QLatin1String(family), fallback);
}

} // namespace vel::kit

#include "core/l10n/app_localizations.h"

namespace vel::kit {
QString language() {
    const QString lang = currentLanguage();
    return lang.isEmpty() ? QStringLiteral("en") : lang;
}

QString loc(const QString &key) { return lookupAppLocalizations(language()).text(key); }
} // namespace vel::kit
