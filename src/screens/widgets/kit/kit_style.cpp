#include "screens/widgets/kit/kit_style.h"

#include <cmath>

#include "core/theme/theme_manager.h"

#include "screens/widgets/kit/live_look.h"
#include "screens/widgets/kit/turns.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <algorithm>
#include <iterator>
#include <utility>

namespace vel::kit {

namespace {
thread_local const ThemeData *heldTheme = nullptr;
const ThemeData &heldOrCurrentTheme() { return heldTheme ? *heldTheme : ThemeManager::instance().theme(); }
} // namespace

HeldLook::HeldLook() : _previous(heldTheme) { heldTheme = &heldOrCurrentTheme(); }
HeldLook::~HeldLook() { heldTheme = _previous; }

const AppPalette &palette() { return AppPalette::of(heldOrCurrentTheme()); }

bool isDark() { return palette().isDark(); }

QColor role(AppColorRole r, QColor fallback) { return palette().optionalColor(r).value_or(fallback); }

QColor withOpacity(QColor c, double opacity) {
    c.setAlphaF(std::clamp(c.alphaF() * opacity, 0.0, 1.0));
    return c;
}

QColor primaryColor() { return heldOrCurrentTheme().primaryColor; }
QColor iconColor() { return heldOrCurrentTheme().iconColor; }
QColor hintColor() { return palette().textFieldHint(); }
QColor surfaceColor() { return heldOrCurrentTheme().colorScheme.surface; }
QColor textColor() { return heldOrCurrentTheme().bodyTextColor; }
QColor secondaryColor() { return heldOrCurrentTheme().colorScheme.secondary; }

QFont kitFont(double pixelSize, int weight) {
    installKitFonts();
    QFont f(QStringLiteral("Sf-Pro"));
    f.setFamilies({QStringLiteral("Sf-Pro"), QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")});
    // The user's text size scales every text of the kit.
    f.setPixelSize(qMax(1, qRound(pixelSize * textScale())));
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QFont emojiFont(double pixelSize) {
    QFont f = kitFont(pixelSize);
    f.setFamilies({QStringLiteral("Noto Color Emoji"), QStringLiteral("Sf-Pro"), QStringLiteral("Inter"),
                   QStringLiteral("DejaVu Sans")});
    return f;
}

void warmKitFonts() {
    static constexpr std::pair<int, int> kShown[] = {{14, 500}, {14, 600}, {12, 400}, {20, 600}, {14, 400},
                                                     {16, 400}, {16, 600}, {11, 400}, {18, 500}, {15, 600},
                                                     {11, 500}, {10, 500}, {13, 400}, {13, 700}, {12, 500},
                                                     {22, 600}, {24, 600}, {15, 500}, {12, 600}};
    constexpr std::size_t kPerTurn = 3;
    for (std::size_t first = 0; first < std::size(kShown); first += kPerTurn)
        inTurnOfItsOwn(nullptr, [first] {
            for (std::size_t i = first; i < std::min(first + kPerTurn, std::size(kShown)); ++i)
                (void)QFontMetricsF(kitFont(kShown[i].first, kShown[i].second)).height();
        });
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
namespace {
double kitLuminance(QColor c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
QColor kitOver(QColor top, QColor bottom) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}
} // namespace

double contrastRatio(QColor foreground, QColor background) {
    const QColor bg = background.alphaF() < 1 ? kitOver(background, pageColor()) : background;
    const QColor fg = kitOver(foreground, bg);
    const double a = kitLuminance(fg), b = kitLuminance(bg);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

ColorPair readablePair(QColor foreground, QColor background) {
    if (contrastRatio(foreground, background) >= 3.0) return {foreground, background};
    return {role(AppColorRole::onAccent, Qt::white), role(AppColorRole::backgroundOrange500, primaryColor())};
}

QColor readableOn(QColor foreground, QColor background) {
    if (contrastRatio(foreground, background) >= 3.0) return foreground;
    return role(AppColorRole::textPrimaryOrange500, primaryColor());
}

QColor pageColor() { return role(AppColorRole::pageBackground, isDark() ? QColor(10, 10, 12) : QColor(238, 238, 241)); }

} // namespace vel::kit
