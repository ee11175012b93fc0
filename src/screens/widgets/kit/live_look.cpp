/*
 * Carries a running application from one look to the next by translating the concrete colours and
 * font sizes its widgets already hold. lastLook() keeps a snapshot of named colours and the text
 * scale; on a change it is paired by name with a fresh snapshot, and the resulting colour maps and
 * size ratio are applied to style sheets, palettes, icons, label pixmaps, tints and fonts.
 * Followed windows get a newly generated palette, font and sheet instead, and must get them first,
 * because palette remapping compares a widget with its parent. Each pass then replaces the
 * snapshot, so the next one starts from what the widgets hold.
 */
#include "screens/widgets/kit/live_look.h"

#include "core/theme/app_palette.h"
#include "core/theme/qt_theme.h"
#include "core/theme/theme_manager.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/retranslate.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace vel::kit {

namespace {

// The order counts: remapBetween compares int(use) with the index of Remap's arrays, so text must
// stay 0 and fill 1. A colour marked any votes in both.
enum class Use { text, fill, any };

// The name pairs a colour of the old look with its successor, and the weight is the number of
// votes it casts when several names shared one old colour.
struct Named {
    QString name;
    QColor color;
    Use use;
    int weight;
};

// Judges by substrings, and the first hit wins, so the order of the tests decides.
// "textBackground" is a fill because "background" is tried first; "cardTitle" is text because the
// text words come before "card". A name that matches nothing counts for both uses.
Use useOf(const QString &name) {
    const QString n = name.toLower();
    if (n.contains(QLatin1String("background"))) return Use::fill;
    static const char *const text[] = {"text",  "foreground", "icon",     "title",   "label",   "hint",
                                       "glyph", "white",      "onaccent", "caption", "counter", "link"};
    for (const char *t : text)
        if (n.contains(QLatin1String(t))) return Use::text;
    static const char *const fill[] = {"surface", "fill",  "track",    "border", "divider", "outline", "shadow",
                                       "page",    "panel", "scaffold", "canvas", "bar",     "card",    "chip"};
    for (const char *f : fill)
        if (n.contains(QLatin1String(f))) return Use::fill;
    return Use::any;
}

// Every named colour of the look in force. The kit's helpers weigh most: they are what views
// ask for by far the most often.
std::vector<Named> namedColors() {
    const ThemeData &theme = ThemeManager::instance().theme();
    const AppPalette &p = AppPalette::of(theme);
    std::vector<Named> out;
    out.push_back({QStringLiteral("kitText"), textColor(), Use::text, 40});
    out.push_back({QStringLiteral("kitIcon"), iconColor(), Use::text, 30});
    out.push_back({QStringLiteral("kitHint"), hintColor(), Use::text, 20});
    out.push_back({QStringLiteral("kitSurface"), surfaceColor(), Use::fill, 40});
    out.push_back({QStringLiteral("kitPage"), pageColor(), Use::fill, 30});
    out.push_back({QStringLiteral("kitPrimary"), primaryColor(), Use::any, 20});
    out.push_back({QStringLiteral("scaffold"), theme.scaffoldBackground, Use::fill, 10});
    out.push_back({QStringLiteral("dialogBackground"), theme.dialogBackground, Use::fill, 5});
    out.push_back({QStringLiteral("dialogTitle"), theme.dialogTitleColor, Use::text, 5});
    out.push_back({QStringLiteral("otherText"), theme.otherTextColor, Use::text, 5});
// Expanded once per entry of the palette's field list, so a field added there joins the snapshot
// without a change here. Its use is derived from its name alone; the l and d arguments are
// ignored.
#define VEL_NAMED_FIELD(name, l, d) out.push_back({QStringLiteral(#name), p.name(), useOf(QStringLiteral(#name)), 2});
    VEL_APP_PALETTE_FIELDS(VEL_NAMED_FIELD)
#undef VEL_NAMED_FIELD
    for (int i = 0; i < kAppColorRoleCount; ++i) {
        const AppColorRole r = appColorRoleAt(i);
        // A role without a colour adds no entry, so two looks can give lists of different lengths.
        // remapBetween therefore pairs by name, not by position.
        if (const auto c = p.optionalColor(r)) {
            const QString name = appColorRoleName(r);
            out.push_back({name, *c, useOf(name), 1});
        }
    }
    return out;
}

// What the widgets were last brought to. Until known is set, colors and scale mean nothing and
// there is no old look to translate from.
struct LookState {
    std::vector<Named> colors;
    double scale = 1.0;
    bool known = false;
};

LookState &lastLook() {
    static LookState s;
    return s;
}

// Old colour to new colour, for one use, by the votes of every name that had the old colour.
class ColorMap {
public:
    void vote(QRgb from, QRgb to, int weight) { _votes[from][to] += weight; }
    // Turns the votes into one answer per old colour: the new colour with the greatest total
    // weight. If one white served as kitSurface (40) and kitPage (30) and the two now differ,
    // white becomes the new surface colour unless other names tip the sum. A tie goes to the
    // smaller QRgb value, since the iteration order of a QHash is not fixed and must not decide.
    void settle() {
        for (auto it = _votes.cbegin(); it != _votes.cend(); ++it) {
            QRgb best = it.key();
            int most = -1;
            for (auto v = it.value().cbegin(); v != it.value().cend(); ++v)
                if (v.value() > most || (v.value() == most && v.key() < best)) {
                    most = v.value();
                    best = v.key();
                }
            _map.insert(it.key(), best);
        }
        _votes.clear();
    }
    std::optional<QRgb> find(QRgb from) const {
        auto it = _map.constFind(from);
        if (it == _map.constEnd()) return std::nullopt;
        return *it;
    }
    bool empty() const { return _map.isEmpty(); }

private:
    QHash<QRgb, QHash<QRgb, int>> _votes;
    QHash<QRgb, QRgb> _map;
};

struct Remap {
    ColorMap exact[2];  // by the whole colour, alpha included: [text, fill]
    ColorMap opaque[2]; // by the opaque colour, for the colours views make translucent
    bool changed = false;

    // Both exact maps are tried before either opaque one, each time starting with the asked use;
    // any starts with text. In the opaque step only red, green and blue have to match, and the
    // alphas are multiplied: a view's half-transparent copy of an opaque colour stays half
    // transparent when the new colour is opaque. An empty result means the colour was not part of
    // the old look, and callers leave it alone.
    std::optional<QColor> map(const QColor &c, Use use) const {
        const int first = use == Use::fill ? 1 : 0;
        const int order[2] = {first, 1 - first};
        for (int i : order)
            if (const auto to = exact[i].find(c.rgba())) return QColor::fromRgba(*to);
        const QRgb key = qRgb(c.red(), c.green(), c.blue());
        for (int i : order)
            if (const auto to = opaque[i].find(key)) {
                QColor out = QColor::fromRgba(*to);
                out.setAlphaF(std::clamp(double(out.alphaF()) * c.alphaF(), 0.0, 1.0));
                return out;
            }
        return std::nullopt;
    }
};

// Colours that stayed the same vote too. Otherwise a colour shared by a heavy name that kept it
// and a light name that changed would follow the light one.
Remap remapBetween(const std::vector<Named> &from, const std::vector<Named> &to) {
    Remap r;
    QHash<QString, QColor> now;
    for (const Named &n : to) now.insert(n.name, n.color);
    for (const Named &n : from) {
        auto it = now.constFind(n.name);
        if (it == now.constEnd()) continue;
        if (n.color.rgba() != it->rgba()) r.changed = true;
        for (int i = 0; i < 2; ++i) {
            if (n.use != Use::any && int(n.use) != i) continue;
            r.exact[i].vote(n.color.rgba(), it->rgba(), n.weight);
            // Only a fully opaque old colour can stand for its translucent copies. rgb() yields
            // alpha 255, as does the qRgb key that map() looks up, so the two match; the new value
            // keeps its own alpha for the multiplication there.
            if (n.color.alpha() == 255) r.opaque[i].vote(n.color.rgb(), it->rgba(), n.weight);
        }
    }
    for (int i = 0; i < 2; ++i) {
        r.exact[i].settle();
        r.opaque[i].settle();
    }
    return r;
}

// "color" reads by the text roles; fills, borders and the rest by the surface roles.
Use useOfProperty(const QString &sheet, qsizetype at) {
    // The declaration begins after the nearest ';' or '{' before the token. With neither present
    // both searches give -1, so a bare "color: #112233" is read from position 0.
    const qsizetype start = std::max(sheet.lastIndexOf(QLatin1Char(';'), at), sheet.lastIndexOf(QLatin1Char('{'), at));
    const qsizetype colon = sheet.indexOf(QLatin1Char(':'), start + 1);
    if (colon < 0 || colon > at) return Use::any;
    const QString property = sheet.mid(start + 1, colon - start - 1).trimmed().toLower();
    if (property == QLatin1String("color") || property == QLatin1String("selection-color")) return Use::text;
    return Use::fill;
}

// Keeps the notation of the replaced token, so a later pass recognises it again. Nine characters
// mean #AARRGGBB. An rgba() alpha is written as a fraction: 128 becomes 0.502, which parseToken
// reads back as 128.
QString formatLike(const QString &token, const QColor &c) {
    if (token.startsWith(QLatin1Char('#'))) return token.size() == 9 ? c.name(QColor::HexArgb) : c.name(QColor::HexRgb);
    if (token.startsWith(QLatin1String("rgba")))
        return QStringLiteral("rgba(%1, %2, %3, %4)")
                .arg(c.red())
                .arg(c.green())
                .arg(c.blue())
                .arg(QString::number(c.alphaF(), 'g', 3));
    return QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// Relies on the group numbers of colorToken in remapSheet. The alpha comes in three forms: "50%"
// is 0.5, a number with a point or not above 1 is a fraction, so "1" is opaque, and a larger whole
// number such as "128" is on the 0 to 255 scale.
QColor parseToken(const QRegularExpressionMatch &m) {
    const QString token = m.captured(0);
    if (token.startsWith(QLatin1Char('#'))) return QColor(token);
    QColor c(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    const QString a = m.captured(5);
    if (!a.isEmpty()) {
        if (a.endsWith(QLatin1Char('%'))) c.setAlphaF(a.chopped(1).toDouble() / 100.0);
        else if (a.contains(QLatin1Char('.')) || a.toDouble() <= 1.0) c.setAlphaF(a.toDouble());
        else c.setAlpha(a.toInt());
    }
    return c;
}

// A null colors skips the colour pass and a fontRatio of 1.0 skips the size pass. Colours are
// replaced in one sweep over the original text while the result is built apart, so a replacement
// is never matched again: when black and white trade places, neither is turned back.
QString remapSheet(const QString &sheet, const Remap *colors, double fontRatio) {
    // Matches six- and eight-digit hex and comma-separated rgb() or rgba() with whole-number
    // components. Short forms such as #fff and colour names stay as written.
    static const QRegularExpression colorToken(QStringLiteral(
            R"((#[0-9a-fA-F]{8}\b|#[0-9a-fA-F]{6}\b)|rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*(?:,\s*([\d.]+%?)\s*)?\))"));
    static const QRegularExpression fontSize(QStringLiteral(R"(font-size\s*:\s*(\d+(?:\.\d+)?)px)"));
    QString out;
    out.reserve(sheet.size());
    qsizetype last = 0;
    if (colors) {
        for (auto it = colorToken.globalMatch(sheet); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QColor c = parseToken(m);
            // A component above 255, as in rgb(300, 0, 0), makes the colour invalid; the token is
            // kept.
            if (!c.isValid()) continue;
            const auto to = colors->map(c, useOfProperty(sheet, m.capturedStart()));
            // Skipping leaves last where it was, so the token is copied with the plain text before
            // the next replacement or with the tail.
            if (!to || to->rgba() == c.rgba()) continue;
            out += QStringView(sheet).mid(last, m.capturedStart() - last);
            out += formatLike(m.captured(0), *to);
            last = m.capturedEnd();
        }
    }
    out += QStringView(sheet).mid(last);
    // Works on the recoloured text, so its positions refer to out. Only the number is replaced,
    // rounded to whole pixels and at least 1: 14px at a ratio of 1.25 is 17.5 and becomes 18px.
    if (fontRatio != 1.0) {
        QString scaled;
        qsizetype at = 0;
        for (auto it = fontSize.globalMatch(out); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            scaled += QStringView(out).mid(at, m.capturedStart(1) - at);
            scaled += QString::number(qMax(1, qRound(m.captured(1).toDouble() * fontRatio)));
            at = m.capturedEnd(1);
        }
        scaled += QStringView(out).mid(at);
        out = scaled;
    }
    return out;
}

Use useOfPaletteRole(QPalette::ColorRole r) {
    switch (r) {
    case QPalette::WindowText:
    case QPalette::Text:
    case QPalette::ButtonText:
    case QPalette::BrightText:
    case QPalette::HighlightedText:
    case QPalette::ToolTipText:
    case QPalette::PlaceholderText:
    case QPalette::Link:
    case QPalette::LinkVisited: return Use::text;
    default: return Use::fill;
    }
}

// Runs after the window took the new palette: a role whose colour equals the parent's is
// inherited and already new; a role the widget set itself still holds the old look's colour.
bool remapPalette(QWidget *w, const Remap &colors) {
    QPalette pal = w->palette();
    // A widget without a parent inherits from the application's palette, which applyToWindow sets
    // as well.
    const QPalette parent = w->parentWidget() ? w->parentWidget()->palette() : QApplication::palette();
    bool changed = false;
    for (int g = 0; g < int(QPalette::NColorGroups); ++g)
        for (int r = 0; r < int(QPalette::NColorRoles); ++r) {
            const auto group = QPalette::ColorGroup(g);
            const auto role = QPalette::ColorRole(r);
            if (!pal.isBrushSet(group, role)) continue;
            if (pal.brush(group, role) == parent.brush(group, role)) continue;
            const QBrush b = pal.brush(group, role);
            // Gradients and textures have no single colour to look up.
            if (b.style() != Qt::SolidPattern) continue;
            const auto to = colors.map(b.color(), useOfPaletteRole(role));
            if (!to || to->rgba() == b.color().rgba()) continue;
            pal.setColor(group, role, *to);
            changed = true;
        }
    // Set once after all roles, because each setPalette notifies the widget and passes the change
    // on to its children.
    if (changed) w->setPalette(pal);
    return changed;
}

// A tinted icon is one colour under varying opacity: that colour, when the icon is one.
std::optional<QRgb> tintOf(const QImage &image) {
    QHash<QRgb, int> counts;
    int shown = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) < 160) continue;
            ++shown;
            ++counts[qRgb(qRed(line[x]), qGreen(line[x]), qBlue(line[x]))];
        }
    }
    if (shown == 0) return std::nullopt;
    QRgb best = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    // At least nine tenths of the counted pixels must share the colour: of 200, 180 are enough and
    // 179 are not. Pictures with several colours are thereby left alone.
    if (most * 10 < shown * 9) return std::nullopt;
    return best;
}

// An empty result tells the caller to keep the pixmap: it is null, has no single tint, or its tint
// does not change. The tint is looked up as text first.
std::optional<QPixmap> recolored(const QPixmap &pixmap, const Remap &colors) {
    if (pixmap.isNull()) return std::nullopt;
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    const auto tint = tintOf(image);
    if (!tint) return std::nullopt;
    const auto to = colors.map(QColor::fromRgb(*tint), Use::text);
    if (!to || to->rgb() == *tint) return std::nullopt;
    const QRgb target = to->rgb();
    // The shape lives in the alpha channel, so each visible pixel takes the new colour and keeps
    // its opacity, scaled by that of the new colour: 200 under a colour at 0.5 becomes 100.
    const double alphaScale = to->alphaF();
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) > 0)
                line[x] = qRgba(qRed(target), qGreen(target), qBlue(target), qRound(qAlpha(line[x]) * alphaScale));
    }
    QPixmap out = QPixmap::fromImage(image);
    out.setDevicePixelRatio(pixmap.devicePixelRatio());
    return out;
}

// The icon is rebuilt from all its mode and state pixmaps. Those that need no change are copied
// too, or the new icon would lack them. An icon that reports no sizes is left as it is.
bool remapIcon(QAbstractButton *b, const Remap &colors) {
    const QIcon icon = b->icon();
    if (icon.isNull()) return false;
    QIcon out;
    bool changed = false;
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
        for (const QIcon::State state : {QIcon::Off, QIcon::On})
            for (const QSize &size : icon.availableSizes(mode, state)) {
                const QPixmap pm = icon.pixmap(size, mode, state);
                if (const auto again = recolored(pm, colors)) {
                    out.addPixmap(*again, mode, state);
                    changed = true;
                } else {
                    out.addPixmap(pm, mode, state);
                }
            }
    if (changed) b->setIcon(out);
    return changed;
}

// Entries turn null when their window is destroyed; followLook and the listener sweep them out
// before using the list.
std::vector<QPointer<QWidget>> &followed() {
    static std::vector<QPointer<QWidget>> windows;
    return windows;
}

bool isFollowed(const QWidget *w) {
    for (const auto &p : followed())
        if (p == w) return true;
    return false;
}

void applyToWindow(QWidget &window) {
    const auto &manager = ThemeManager::instance();
    const QPalette palette = toQPalette(manager.theme());
    // Also the application's: the window's style sheet bases the palette of the widgets it styles
    // on it, and windows of their own (tooltips, the file dialog) take it too.
    QApplication::setPalette(palette);
    window.setPalette(palette);
    // The body font likewise: the file dialog and the tool tips take the text size from it.
    const QFont font = appFont(manager.theme(), manager.typography());
    QApplication::setFont(font);
    window.setFont(font);
    window.setStyleSheet(styleSheet(manager.theme(), manager.typography()));
}

// Overwrites the old look, so anything computed from it must be taken beforehand.
void rememberLook() {
    LookState &s = lastLook();
    s.colors = namedColors();
    s.scale = textScale();
    s.known = true;
}

} // namespace

namespace {
// The body size relative to 16: a size of 20 gives 1.25, and an unset size gives 1.0.
double readTextScale() {
    const AppTypography t = ThemeManager::instance().typography();
    return t.body().fontSize.value_or(16) / 16.0;
}
// The scale as last read: fonts are made in every paint, the stored size is read on a change.
std::optional<double> &cachedScale() {
    static std::optional<double> scale;
    static const ThemeSettingsStore *store = nullptr;
    // Another store (a new session, a test's) reads afresh.
    if (ThemeManager::instance().settingsStore().get() != store) {
        store = ThemeManager::instance().settingsStore().get();
        scale.reset();
    }
    return scale;
}
} // namespace

double textScale() {
    auto &cached = cachedScale();
    if (!cached) {
        // The static runs its initialiser once, so the listener is added a single time however
        // often the cache is emptied.
        static const bool listening = [] {
            ThemeManager::instance().addListener([] { cachedScale() = readTextScale(); });
            return true;
        }();
        (void)listening;
        cached = readTextScale();
    }
    return *cached;
}

namespace {
// Kept apart from the count restyleForCurrentLook returns: that can be 0 although the look
// changed, when no widget held a mapped value, and the look callbacks must still run.
bool &lookChangedLastTime() {
    static bool changed = false;
    return changed;
}
} // namespace

int restyleForCurrentLook() {
    LookState &last = lastLook();
    lookChangedLastTime() = false;
    // The first call only records the look: there is no earlier one to translate from.
    if (!last.known) {
        rememberLook();
        return 0;
    }
    // Read here because textScale's own listener may be notified later than the caller of this
    // function; a stale scale would give a ratio of 1.0 and hide the change.
    cachedScale() = readTextScale();
    const std::vector<Named> now = namedColors();
    const Remap colors = remapBetween(last.colors, now);
    const double ratio = textScale() / last.scale;
    // Comes after colors and ratio, which need the old snapshot.
    rememberLook();
    if (!colors.changed && ratio == 1.0) return 0;
    lookChangedLastTime() = true;
    const Remap *map = colors.changed ? &colors : nullptr;
    int changed = 0;
    // The list includes hidden widgets, so cached pages that are not on screen are brought along.
    for (QWidget *w : QApplication::allWidgets()) {
        // Its sheet was generated from the new look already; remapping it would translate the
        // colours a second time.
        if (isFollowed(w)) continue;
        bool touched = false;
        if (const QString sheet = w->styleSheet(); !sheet.isEmpty()) {
            const QString again = remapSheet(sheet, map, ratio);
            // Setting a style sheet polishes the widget and its children again, so it is done only
            // when the text differs.
            if (again != sheet) {
                w->setStyleSheet(again);
                touched = true;
            }
        }
        if (map) {
            // Widgets without a palette of their own inherit the new one. The call stands left of
            // || so that it runs even when touched is already true.
            if (w->testAttribute(Qt::WA_SetPalette)) touched = remapPalette(w, *map) || touched;
            if (auto *b = qobject_cast<QAbstractButton *>(w)) touched = remapIcon(b, *map) || touched;
            if (auto *l = qobject_cast<QLabel *>(w))
                if (const QPixmap pm = l->pixmap(); !pm.isNull())
                    if (const auto again = recolored(pm, *map)) {
                        l->setPixmap(*again);
                        touched = true;
                    }
            if (auto *icon = qobject_cast<SvgIcon *>(w))
                if (const auto tint = icon->tint())
                    if (const auto to = map->map(*tint, Use::text); to && to->rgba() != tint->rgba()) {
                        icon->setTint(*to);
                        touched = true;
                    }
        }
        // Only a size the widget set itself is scaled. An inherited size comes from a parent or
        // the application and would otherwise be scaled twice.
        if (ratio != 1.0 && w->testAttribute(Qt::WA_SetFont) && (w->font().resolveMask() & QFont::SizeResolved)) {
            QFont f = w->font();
            // pixelSize() is -1 for a font given in points, which is then scaled in points and
            // without rounding.
            if (f.pixelSize() > 0) {
                f.setPixelSize(qMax(1, qRound(f.pixelSize() * ratio)));
                w->setFont(f);
                touched = true;
            } else if (f.pointSizeF() > 0) {
                f.setPointSizeF(f.pointSizeF() * ratio);
                w->setFont(f);
                touched = true;
            }
        }
        // A size hint may depend on the text scale even where neither font nor sheet was touched,
        // so each visited widget has its layout measure it again.
        if (ratio != 1.0) w->updateGeometry();
        if (touched) ++changed;
    }
    return changed;
}

namespace {
struct LookCallback {
    QPointer<QWidget> widget;
    std::function<void()> restyle;
};
std::vector<LookCallback> &lookCallbacks() {
    static std::vector<LookCallback> callbacks;
    return callbacks;
}
void runLookCallbacks() {
    auto &all = lookCallbacks();
    std::erase_if(all, [](const LookCallback &c) { return c.widget.isNull(); });
    // A callback may add others (a page rebuilt): those are built in the new look already.
    const std::vector<LookCallback> now = all;
    // The pointer is tested again for each entry, as an earlier callback may have destroyed a
    // later one's widget.
    for (const LookCallback &c : now)
        if (c.widget) c.restyle();
}
} // namespace

// A null widget or an empty function is ignored. Nothing runs at registration; callbacks run in
// the order they were added, from the listener that followLook installs.
void onLookChange(QWidget *widget, std::function<void()> restyle) {
    if (!widget || !restyle) return;
    lookCallbacks().push_back({widget, std::move(restyle)});
}

namespace {
// One listener for the whole application: the followed windows take the new look first, then
// every other widget is brought from the look last applied to it. It stays while no window is
// followed, so widgets built then are never taken for ones of an older look.
void listenOnce() {
    static const bool listening = [] {
        ThemeManager::instance().addListener([] {
            auto &windows = followed();
            std::erase_if(windows, [](const QPointer<QWidget> &p) { return p.isNull(); });
            for (const auto &w : windows) applyToWindow(*w);
            // The application's body font stays the look's also while no window follows it: the
            // next window and the dialogs of their own take the text size from it.
            if (windows.empty())
                QApplication::setFont(appFont(ThemeManager::instance().theme(), ThemeManager::instance().typography()));
            restyleForCurrentLook();
            if (lookChangedLastTime()) runLookCallbacks();
            // Views paint from the theme in force: every open window repaints in the new look.
            if (!windows.empty()) repaintAllWindows();
        });
        return true;
    }();
    (void)listening;
}
} // namespace

bool catchUpWithLook() {
    const LookState &last = lastLook();
    if (!last.known || followed().empty()) return false;
    // Reads the setting directly, because the cached scale may still be the one from before the
    // settings changed.
    bool drifted = std::abs(readTextScale() - last.scale) > 1e-9;
    if (!drifted) {
        const std::vector<Named> now = namedColors();
        // Differing lengths already count as drift, which also keeps the loop below within both
        // lists.
        drifted = now.size() != last.colors.size();
        for (std::size_t i = 0; !drifted && i < now.size(); ++i)
            drifted = now[i].name != last.colors[i].name || now[i].color.rgba() != last.colors[i].color.rgba();
    }
    // Runs the listener from listenOnce, which restyles and remembers the new look, so a second
    // call finds no drift unless the settings change again.
    if (drifted) ThemeManager::instance().notifyListeners();
    return drifted;
}

void followLook(QWidget &window) {
    auto &windows = followed();
    std::erase_if(windows, [](const QPointer<QWidget> &p) { return p.isNull(); });
    // Entered before the restyle below, so that isFollowed passes over this window.
    windows.emplace_back(&window);
    applyToWindow(window);
    // The first window sets the baseline: widgets built so far are taken to hold the look in
    // force. For later windows the restyle returns early when nothing has changed.
    if (!lastLook().known) rememberLook();
    else restyleForCurrentLook();
    listenOnce();
}

} // namespace vel::kit
