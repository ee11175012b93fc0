/*
 * Builds the shared parts of the settings pages: icons, rows grouped in sections, option tiles,
 * choice lists, the page frame with its scrolling body, and helpers that run a setting change or
 * keep the scroll position. Icon widgets paint through paintSettingsIcon, which asks the kit first
 * and falls back to the local line drawings. Labels take their colours once, in the constructor,
 * so a new look needs new widgets. Rows and options store no setting themselves; a click calls the
 * function the caller passed. To keep a list's place over a rebuild, read settingsListPosition
 * before the old list goes and call keepSettingsListAt afterwards. The icon caches are statics
 * without a lock, so painting belongs on the GUI thread.
 */
#include "screens/settings/settings_controls.h"

#include "core/l10n/app_localizations.h"

#include <QSet>

#include "core/async/async.h"
#include "core/theme/qt_theme.h"
#include "core/utils/logger/logger.h"
#include "desktop_ui/modals/desktop_dialogs.h"
#include "domain/cubit/language/language_cubit.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/custom/custom_buttons.h"
#include "screens/widgets/base/base_controls.h"
#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <string>

namespace vel::settings {

namespace {

// Wraps shape elements in a 24 by 24 canvas with a black 1.8 stroke and no fill. The black matters
// only when no tint is asked for, because tinting replaces the colour and keeps the alpha. A shape
// may override the stroke with its own attributes, as the check mark does with a width of 2.4.
QString settingsSvg(const char *body) {
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" "
                          "fill=\"none\" stroke=\"#000\" stroke-width=\"1.8\" stroke-linecap=\"round\" "
                          "stroke-linejoin=\"round\">") +
            QString::fromLatin1(body) + QStringLiteral("</svg>");
}

// Our own line drawings of the settings' assets, by file name without its extension.
const QHash<QString, QString> &settingsDrawings() {
    // The lambda runs once, on the first call, and the finished table is then shared by reference.
    // Keys carry neither folder nor extension nor a "_dark" ending, since paintSettingsIcon strips
    // all three before the lookup; a key that kept one of them would not be found.
    static const QHash<QString, QString> table = [] {
        const QString user = settingsSvg("<circle cx=\"12\" cy=\"8.5\" r=\"3.6\"/><path d=\"M5 19.5a7 7 0 0114 0\"/>");
        const QString bell =
                settingsSvg("<path d=\"M6.5 16.5V11a5.5 5.5 0 0111 0v5.5l1.5 1.5H5z\"/><path d=\"M10 20h4\"/>");
        const QString gear = settingsSvg(
                "<circle cx=\"12\" cy=\"12\" r=\"3\"/><path d=\"M12 3.5v2.2M12 18.3v2.2M3.5 12h2.2M18.3 12h2.2M6 "
                "6l1.6 1.6M16.4 16.4L18 18M6 18l1.6-1.6M16.4 7.6L18 6\"/><circle cx=\"12\" cy=\"12\" r=\"6.3\"/>");
        const QString palette = settingsSvg(
                "<path d=\"M12 4a8 8 0 100 16c1.2 0 1.6-.9 1.2-1.8-.5-1 .2-2.2 1.4-2.2H17a3 3 0 003-3c0-4.9-3.6-9-8-9z\"/>"
                "<circle cx=\"8\" cy=\"11\" r=\"1\"/><circle cx=\"11\" cy=\"7.7\" r=\"1\"/><circle cx=\"15\" "
                "cy=\"8.5\" r=\"1\"/>");
        const QString integration = settingsSvg(
                "<rect x=\"4\" y=\"4\" width=\"7\" height=\"7\" rx=\"1.6\"/><rect x=\"13\" y=\"13\" width=\"7\" "
                "height=\"7\" rx=\"1.6\"/><path d=\"M14 7.5h3.5V11M10 16.5H6.5V13\"/>");
        // The dot of the question mark is a line only 0.2 long: with round caps and a stroke of
        // 2.4 it comes out as a round spot. The info drawing makes its dot in the same way.
        const QString help =
                settingsSvg("<circle cx=\"12\" cy=\"12\" r=\"8.5\"/><path d=\"M9.6 9.6a2.5 2.5 0 114 2c-.9.6-1.6 "
                            "1.1-1.6 2.2\"/><path d=\"M12 16.8v.2\" stroke-width=\"2.4\"/>");
        const QString social = settingsSvg(
                "<circle cx=\"7\" cy=\"12\" r=\"2.5\"/><circle cx=\"17\" cy=\"6.5\" r=\"2.5\"/><circle cx=\"17\" "
                "cy=\"17.5\" r=\"2.5\"/><path d=\"M9.2 10.8l5.6-3.1M9.2 13.2l5.6 3.1\"/>");
        const QString feedback =
                settingsSvg("<path d=\"M5 5.5h14v10H10l-4 3.5v-3.5H5z\"/><path d=\"M8.5 9.5h7M8.5 12h4.5\"/>");
        const QString info =
                settingsSvg("<circle cx=\"12\" cy=\"12\" r=\"8.5\"/><path d=\"M12 11v5.5\"/><path d=\"M12 7.6v.2\" "
                            "stroke-width=\"2.4\"/>");
        const QString logout = settingsSvg(
                "<path d=\"M10 4.5H6.5a2 2 0 00-2 2v11a2 2 0 002 2H10\"/><path d=\"M14 8l4 4-4 4M18 12H9\"/>");
        const QString spark = settingsSvg(
                "<path d=\"M12 3.5l1.8 5.2 5.2 1.8-5.2 1.8L12 17.5l-1.8-5.2L5 10.5l5.2-1.8z\"/><path d=\"M18 16l.7 "
                "1.8 1.8.7-1.8.7L18 21l-.7-1.8-1.8-.7 1.8-.7z\"/>");
        const QString pencil = settingsSvg("<path d=\"M5 19l1-4 9.5-9.5 3 3L9 18z\"/><path d=\"M13.5 7.5l3 3\"/>");
        const QString eyeShow = settingsSvg(
                "<path d=\"M3 12s3.3-6 9-6 9 6 9 6-3.3 6-9 6-9-6-9-6z\"/><circle cx=\"12\" cy=\"12\" r=\"2.7\"/>");
        // Same outline as the open eye, with a slash in place of the pupil, so the two can be
        // swapped without the shape jumping.
        const QString eyeHide =
                settingsSvg("<path d=\"M3 12s3.3-6 9-6 9 6 9 6-3.3 6-9 6-9-6-9-6z\"/><path d=\"M4.5 4.5l15 15\"/>");
        const QString camera =
                settingsSvg("<path d=\"M4 8.5h3l1.5-2h7l1.5 2h3v10H4z\"/><circle cx=\"12\" cy=\"13\" r=\"3.2\"/>");
        const QString gallery = settingsSvg(
                "<rect x=\"4\" y=\"5\" width=\"16\" height=\"14\" rx=\"2\"/><circle cx=\"9\" cy=\"10\" r=\"1.5\"/>"
                "<path d=\"M4.5 17l4.5-4 3 2.5 3.5-3.5 4 4\"/>");
        const QString time = settingsSvg("<circle cx=\"12\" cy=\"12\" r=\"8.5\"/><path d=\"M12 7.5V12l3 2\"/>");
        const QString wheel = settingsSvg(
                "<rect x=\"6\" y=\"4\" width=\"12\" height=\"16\" rx=\"3\"/><path d=\"M9 9h6M8.5 12h7M9 15h6\"/>");
        const QString language = settingsSvg(
                "<circle cx=\"12\" cy=\"12\" r=\"8.5\"/><path d=\"M3.5 12h17M12 3.5c2.5 2.6 3.5 5.3 3.5 8.5s-1 "
                "5.9-3.5 8.5c-2.5-2.6-3.5-5.3-3.5-8.5s1-5.9 3.5-8.5z\"/>");
        const QString download =
                settingsSvg("<path d=\"M12 4.5v10M7.5 10L12 14.5 16.5 10\"/><path d=\"M5 17.5v2h14v-2\"/>");
        const QString share = settingsSvg("<path d=\"M12 14.5v-10M8 8.5l4-4 4 4\"/><path d=\"M6 12v7.5h12V12\"/>");
        const QString envelope = settingsSvg(
                "<rect x=\"4\" y=\"6\" width=\"16\" height=\"12\" rx=\"2\"/><path d=\"M4.5 7l7.5 6 7.5-6\"/>");
        const QString book = settingsSvg(
                "<path d=\"M5 5.5A1.5 1.5 0 016.5 4H19v14H6.5A1.5 1.5 0 005 19.5z\"/><path d=\"M5 19.5A1.5 1.5 0 006.5 "
                "21H19\"/>");
        const QString headset =
                settingsSvg("<path d=\"M5 14v-2a7 7 0 0114 0v2\"/><rect x=\"4\" y=\"13\" width=\"3.5\" height=\"5.5\" "
                            "rx=\"1.2\"/><rect x=\"16.5\" y=\"13\" width=\"3.5\" height=\"5.5\" rx=\"1.2\"/>");
        const QString plusCircle = settingsSvg("<circle cx=\"12\" cy=\"12\" r=\"8.5\"/><path d=\"M12 8v8M8 12h8\"/>");
        const QString calendar = settingsSvg(
                "<rect x=\"4\" y=\"5.5\" width=\"16\" height=\"14.5\" rx=\"2.5\"/><path d=\"M4 10h16M8.5 3.5v4M15.5 "
                "3.5v4\"/>");
        const QString repeat = settingsSvg(
                "<path d=\"M5 11V9.5A2.5 2.5 0 017.5 7H18l-2.5-2.5M19 13v1.5a2.5 2.5 0 01-2.5 2.5H6l2.5 2.5\"/>");
        const QString lines = settingsSvg("<path d=\"M5 7h14M5 12h14M5 17h9\"/>");
        const QString sound = settingsSvg(
                "<path d=\"M5 10v4h3l4.5 3.5v-11L8 10z\"/><path d=\"M15.5 9.5a3.5 3.5 0 010 5M17.5 7a7 7 0 010 10\"/>");
        const QString status =
                settingsSvg("<circle cx=\"12\" cy=\"12\" r=\"8.5\"/><path d=\"M8.5 12.3l2.4 2.4 4.6-5\"/>");
        const QString fullscreen =
                settingsSvg("<path d=\"M5 9.5V5h4.5M14.5 5H19v4.5M19 14.5V19h-4.5M9.5 19H5v-4.5\"/>");
        const QString check = settingsSvg("<path d=\"M6 12.5l4 4 8-9\" stroke-width=\"2.4\"/>");
        const QString team = settingsSvg(
                "<circle cx=\"9.5\" cy=\"8.5\" r=\"3.5\"/><path d=\"M3.5 19.5a6 6 0 0112 0\"/><path d=\"M15.5 "
                "5.3a3.3 3.3 0 010 6.4M17.5 14.2a6 6 0 013 5.3\"/>");
        const QString widget = settingsSvg(
                "<rect x=\"4\" y=\"4\" width=\"7\" height=\"7\" rx=\"1.6\"/><rect x=\"13\" y=\"4\" width=\"7\" "
                "height=\"7\" rx=\"1.6\"/><rect x=\"4\" y=\"13\" width=\"7\" height=\"7\" rx=\"1.6\"/><rect x=\"13\" "
                "y=\"13\" width=\"7\" height=\"7\" rx=\"1.6\"/>");
        const QString review =
                settingsSvg("<path d=\"M12 4l2.4 5 5.4.7-4 3.8 1 5.4L12 16.3 7.2 18.9l1-5.4-4-3.8 5.4-.7z\"/>");
        // The maker's channels in round badges, for the strip on "Follow us".
        auto badge = [](const char *glyph) {
            // The joined string is a temporary that lives until the end of this statement, which
            // is long enough because settingsSvg copies the text. The ring fits the canvas: radius
            // 9.6 plus half the stroke, 0.9, reaches 10.5 of the 12 units from the centre to the
            // edge.
            return settingsSvg((std::string("<circle cx=\"12\" cy=\"12\" r=\"9.6\"/>") + glyph).c_str());
        };
        const QString telegramBadge = badge("<path d=\"M7 11.8l9.5-3.9-1.7 8.6-3.3-2.5-1.7 1.6.2-2.6 4-3.6-5 3z\"/>");
        const QString maxBadge = badge("<path d=\"M8 15.8V8.4l4 4.6 4-4.6v7.4\"/>");
        const QString vkBadge =
                badge("<path d=\"M7.2 9c.6 3.6 2.4 6 5.2 6V12.3c1.2.1 2.3 1.3 2.8 2.7M12.4 9v3.3c1.3-.2 2.5-1.6 "
                      "2.9-3.3\"/>");
        const QString ytBadge = badge("<path d=\"M10.3 8.8v6.4l5.2-3.2z\"/>");
        const QString rtBadge = badge("<path d=\"M9.3 16.5v-9h3.4a2.3 2.3 0 010 4.6H9.3M12.4 12.1l3 4.4\"/>");
        // Several asset names may share one drawing, for example the bell for both notification
        // icons. Editing a drawing above therefore changes it under each name that points to it
        // here.
        return QHash<QString, QString>{
                {QStringLiteral("telegram_circle"), telegramBadge},
                {QStringLiteral("max_circle"), maxBadge},
                {QStringLiteral("vk_circle"), vkBadge},
                {QStringLiteral("yt_circle"), ytBadge},
                {QStringLiteral("rt_circle"), rtBadge},
                {QStringLiteral("mac_settings_account"), user},
                {QStringLiteral("mac_settings_notifications"), bell},
                {QStringLiteral("notification_filled"), bell},
                {QStringLiteral("mac_settings_general"), gear},
                {QStringLiteral("gear_filled"), gear},
                {QStringLiteral("settings_appearance"), palette},
                {QStringLiteral("mac_settings_integrations"), integration},
                {QStringLiteral("integration"), integration},
                {QStringLiteral("mac_settings_help"), help},
                {QStringLiteral("help_filled"), help},
                {QStringLiteral("mac_settings_social"), social},
                {QStringLiteral("subscribe"), social},
                {QStringLiteral("mac_settings_feedback"), feedback},
                {QStringLiteral("feedback_icon"), feedback},
                {QStringLiteral("mac_settings_about"), info},
                {QStringLiteral("info_filled"), info},
                {QStringLiteral("mac_settings_logout"), logout},
                {QStringLiteral("logout_red"), logout},
                {QStringLiteral("spark"), spark},
                {QStringLiteral("pencil"), pencil},
                {QStringLiteral("eye_show"), eyeShow},
                {QStringLiteral("eye_hide"), eyeHide},
                {QStringLiteral("camera"), camera},
                {QStringLiteral("gallery"), gallery},
                {QStringLiteral("time"), time},
                {QStringLiteral("time_wheel"), wheel},
                {QStringLiteral("language"), language},
                {QStringLiteral("download"), download},
                {QStringLiteral("share"), share},
                {QStringLiteral("envelope"), envelope},
                {QStringLiteral("book"), book},
                {QStringLiteral("headset"), headset},
                {QStringLiteral("plus_circle"), plusCircle},
                {QStringLiteral("task_properties_calendar_chip"), calendar},
                {QStringLiteral("calendar_today_simple"), calendar},
                {QStringLiteral("continuous_creating_tasks"), repeat},
                {QStringLiteral("task_description_fully"), lines},
                {QStringLiteral("sound"), sound},
                {QStringLiteral("select_status"), status},
                {QStringLiteral("task_properties_fullscreen"), fullscreen},
                {QStringLiteral("appearance_mode_check"), check},
                {QStringLiteral("appearance_theme_check"), check},
                {QStringLiteral("team_filled"), team},
                {QStringLiteral("widget_icon"), widget},
                {QStringLiteral("review_filled"), review},
        };
    }();
    return table;
}

// Returns the parsed drawing for a base name, or null when the table has none. The null is cached
// too, so an unknown name costs one table search and not one per paint. The hash is allocated once
// and never freed: the renderers live as long as the process, the returned pointer stays valid,
// and no QObject is destroyed after the application object during exit.
QSvgRenderer *settingsRenderer(const QString &name) {
    static auto &cache = *new QHash<QString, QSvgRenderer *>();
    if (auto it = cache.constFind(name); it != cache.constEnd()) return *it;
    QSvgRenderer *r = nullptr;
    const auto &drawings = settingsDrawings();
    if (auto d = drawings.constFind(name); d != drawings.constEnd()) r = new QSvgRenderer(d->toUtf8());
    cache.insert(name, r);
    return r;
}

// The drawn icon for one size, colour and pixel ratio. Rendering the drawing again on every paint of a
// settings menu cost the window a few milliseconds a frame, so each is drawn once and kept; a new look
// asks for other colours, and the store is emptied when it reaches a few hundred.
QImage settingsIconImage(const QString &name, QSvgRenderer *r, QSize size, std::optional<QColor> tint, qreal dpr) {
    // Like the renderer cache, this store is never destroyed, so no image is freed during static
    // destruction.
    static auto &images = *new QHash<QString, QImage>();
    // Everything that changes the pixels must be in the key. A 24 by 24 gear in opaque red at
    // ratio 1.5 gives "gear_filled|24x24|ffff0000|1.5"; without a tint the colour part reads
    // "own". The colour includes its alpha, so two strengths of one colour are kept apart.
    const QString key = name + QLatin1Char('|') + QString::number(size.width()) + QLatin1Char('x') +
            QString::number(size.height()) + QLatin1Char('|') +
            (tint ? QString::number(tint->rgba(), 16) : QStringLiteral("own")) + QLatin1Char('|') +
            QString::number(dpr);
    if (auto it = images.constFind(key); it != images.constEnd()) return *it;
    // The buffer is in device pixels while drawing below uses logical ones: size 24 at ratio 1.5
    // makes 36 pixels, and the ratio set on the image scales the painter to match. The transparent
    // fill is needed because a new QImage holds undefined pixels.
    QImage img(size * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is stored and returned, so no copy is
        // made of an image that is still being painted on.
        QPainter ip(&img);
        ip.setRenderHint(QPainter::Antialiasing);
        r->render(&ip, QRectF(QPointF(0, 0), QSizeF(size)));
        if (tint) {
            // SourceIn keeps the alpha already drawn and replaces the colour, so the whole
            // rectangle can be filled and only the strokes take the tint, soft edges included.
            ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
            ip.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), *tint);
        }
    }
    // Emptying the store cannot harm images in use: callers hold their own QImage, which shares
    // its pixels by reference count, and the new image is inserted after the clearing.
    if (images.size() >= 512) images.clear();
    images.insert(key, img);
    return img;
}

// Centres the icon in the rectangle without scaling it to fit: a 24 by 24 icon in a 40 by 40
// rectangle starts 8 to the right and 8 down. An icon larger than the rectangle sticks out evenly
// on both sides. The pixel ratio comes from the device being painted on, so the picture is sharp
// on a widget and on a pixmap alike.
void drawSettingsRenderer(QPainter &p, const QRectF &rect, const QString &name, QSvgRenderer *r, QSize size,
                          std::optional<QColor> tint) {
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QImage img = settingsIconImage(name, r, size, tint, dpr);
    const QPointF at(rect.x() + (rect.width() - size.width()) / 2.0, rect.y() + (rect.height() - size.height()) / 2.0);
    p.drawImage(at, img);
}

// A thin veil of the text colour and not a fixed grey, so it darkens a light page and lightens a
// dark one.
QColor settingsRowHover() { return kit::withOpacity(kit::textColor(), 0.06); }

} // namespace

// Paints an icon by its asset path. Names that end in neither .svg nor .png are ignored, the kit's
// own icon wins if it has one, and the local drawings come last. An asset known to neither paints
// nothing and reports nothing.
void paintSettingsIcon(QPainter &p, const QRectF &rect, const QString &asset, QSize size, std::optional<QColor> tint) {
    if (!asset.endsWith(QLatin1String(".svg")) && !asset.endsWith(QLatin1String(".png"))) return;
    if (kit::hasIcon(asset)) {
        kit::paintIcon(p, rect, asset, size, tint);
        return;
    }
    // The last path part up to its first dot is the name: "assets/icons/gear_filled_dark.svg"
    // gives "gear_filled_dark", and chopping the five characters of "_dark" leaves "gear_filled".
    // Light and dark variants thus share one drawing and one cached image, and any difference
    // between them has to come from the tint.
    const QString name = asset.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
    QString base = name;
    if (base.endsWith(QLatin1String("_dark"))) base.chop(5);
    if (QSvgRenderer *r = settingsRenderer(base)) drawSettingsRenderer(p, rect, base, r, size, tint);
}

// The same painting into a pixmap, for places that need a picture and not a widget. The ratio is
// set before the painter starts, because the painter scales by it and the drawing code reads it
// back from the device; size stays in logical pixels.
QPixmap settingsIconPixmap(const QString &asset, QSize size, std::optional<QColor> tint, qreal dpr) {
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintSettingsIcon(p, QRectF(QPointF(0, 0), QSizeF(size)), asset, size, tint);
    return pm;
}

// The icon has a fixed size and lets the mouse through, so hover and clicks reach the row or tile
// around it.
SettingsIcon::SettingsIcon(QString asset, QSize size, std::optional<AppColorRole> tint, QWidget *parent)
    : QWidget(parent), _asset(std::move(asset)), _size(size), _tint(tint) {
    setFixedSize(size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

namespace {
// Whether an icon drawn in its own colours is a dark, one-colour logo: on a dark page it would
// vanish, so it takes the theme's icon colour there.
bool isDarkOneColourIcon(const QString &asset, QSize size) {
    // The answer is kept per asset and width, because finding it means drawing the icon and
    // reading each pixel, too much for every paint. The drawing is done without a tint, so the
    // answer describes the icon's own colours.
    static QHash<QString, bool> known;
    const QString key = asset + QLatin1Char('@') + QString::number(size.width());
    if (auto it = known.constFind(key); it != known.constEnd()) return *it;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        paintSettingsIcon(p, QRectF(QPointF(0, 0), QSizeF(size)), asset, size, std::nullopt);
    }
    // Only nearly opaque pixels count, since soft edges carry little of the real colour. Dropping
    // the low four bits of each channel merges close shades: #1a1c1e and #151a1f both become
    // #101010 and count as one colour.
    double lightest = 0;
    int shown = 0;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            if (c.alpha() < 200) continue;
            ++shown;
            colours.insert(c.rgb() & 0xF0F0F0);
            lightest = std::max(lightest, double(c.lightnessF()));
        }
    // One bright pixel is enough to say no, as it raises the lightest value above 0.35. A black
    // line drawing has lightness 0 and one colour, so it counts as dark. An icon that painted
    // nothing opaque has shown at 0 and is left alone.
    const bool dark = shown > 0 && lightest < 0.35 && colours.size() <= 3;
    known.insert(key, dark);
    return dark;
}
} // namespace

void SettingsIcon::paintEvent(QPaintEvent *) {
    QPainter p(this);
    std::optional<QColor> tint;
    // A role given by the caller wins in both looks. Without one the icon keeps its own colours,
    // except for a dark one-colour icon on a dark page. The role is resolved at each paint, so a
    // repaint is enough to pick up a changed colour.
    if (_tint) tint = kit::role(*_tint, kit::iconColor());
    else if (kit::isDark() && isDarkOneColourIcon(_asset, _size)) tint = kit::iconColor();
    paintSettingsIcon(p, rect(), _asset, _size, tint);
}

// ---- SettingsSection -------------------------------------------------------------------------

namespace {
// A one pixel line between two rows, drawn from the indent to the right edge. It lets the mouse
// through.
class SectionDivider : public QWidget {
public:
    explicit SectionDivider(int indent, QWidget *parent) : QWidget(parent), _indent(indent) {
        setObjectName(QStringLiteral("SettingsDivider"));
        setFixedHeight(1);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(QRect(_indent, 0, width() - _indent, 1),
                   kit::role(AppColorRole::subtleDivider, kit::withOpacity(kit::textColor(), 0.08)));
    }

private:
    int _indent;
};
} // namespace

SettingsSection::SettingsSection(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SettingsSection"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
}

// Appends a row and takes ownership of it through the parent. The divider goes in before each row
// but the first, so three rows get two dividers and none trails at the end. The indent of 48 is
// where the text of a compact item begins: 12 padding, 24 icon and 12 spacing.
void SettingsSection::addRow(QWidget *row) {
    if (_rows > 0) _column->addWidget(new SectionDivider(48, this));
    row->setParent(this);
    _column->addWidget(row);
    ++_rows;
}

// Paints the rounded card behind the rows. The rows are child widgets and paint over it, so a row
// without a background of its own shows the card's colour.
void SettingsSection::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(path, kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()));
}

// ---- SettingsItem ----------------------------------------------------------------------------

SettingsItem::Options SettingsItem::large(QString icon, QString title, std::function<void()> onTap) {
    // Only the icon, title and action are set here; sizes and paddings keep the defaults of
    // Options.
    Options o;
    o.icon = std::move(icon);
    o.title = std::move(title);
    o.onTap = std::move(onTap);
    return o;
}

// Starts from the large form and overrides only the measures, so a change to the defaults for
// other options reaches both forms.
SettingsItem::Options SettingsItem::compact(QString icon, QString title, std::function<void()> onTap) {
    Options o = large(std::move(icon), std::move(title), std::move(onTap));
    o.verticalPadding = 12;
    o.leftPadding = 12;
    o.iconSpacing = 12;
    o.iconSize = 24;
    return o;
}

// The icon, labels and trailing view are children in a layout, and the button itself paints only
// the hover. Its text is set all the same, since that is what Qt's accessibility reports as the
// button's name.
SettingsItem::SettingsItem(Options options, QWidget *parent) : QAbstractButton(parent), _o(std::move(options)) {
    setObjectName(QStringLiteral("SettingsItem"));
    setText(_o.title);
    setCursor(_o.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(_o.leftPadding, _o.verticalPadding, 18, _o.verticalPadding);
    row->setSpacing(0);
    // Only .svg icons are tinted. A .png keeps its own colours even when a tint is asked for,
    // because tinting would flatten a picture into a single-colour silhouette.
    auto *icon = new SettingsIcon(_o.icon, QSize(_o.iconSize, _o.iconSize),
                                  _o.tintIcon && _o.icon.endsWith(QLatin1String(".svg"))
                                          ? std::optional<AppColorRole>(AppColorRole::iconOrange500)
                                          : std::nullopt,
                                  this);
    icon->setObjectName(QStringLiteral("SettingsItemIcon"));
    icon->setVisible(drawsImage());
    row->addWidget(icon, 0, Qt::AlignVCenter);
    // A hidden widget takes no room in a layout, so the icon's width is added as plain space.
    // Titles of rows with and without an image then start at the same x.
    if (!drawsImage()) row->addSpacing(_o.iconSize);
    row->addSpacing(_o.iconSpacing);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(0);
    _title = new QLabel(_o.title, this);
    _title->setObjectName(QStringLiteral("SettingsItemTitle"));
    _title->setFont(kit::kitFont(16));
    _title->setMinimumHeight(24);
    _title->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::textColor())));
    texts->addWidget(_title);
    if (!_o.subtitle.isEmpty()) {
        _subtitle = new QLabel(_o.subtitle, this);
        _subtitle->setObjectName(QStringLiteral("SettingsItemSubtitle"));
        _subtitle->setFont(kit::kitFont(12));
        _subtitle->setWordWrap(true);
        _subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::hintColor())));
        texts->addWidget(_subtitle);
    }
    row->addLayout(texts, 1);
    if (_o.trailing) {
        _o.trailing->setParent(this);
        // The trailing view is for display only: clicks on it fall through to the row and run the
        // row's action.
        _o.trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(_o.trailing, 0, Qt::AlignVCenter);
    }
    // The widget stays enabled for Qt even when the option is disabled. Such a row is made inert
    // by other means: no handler is connected, so a key press on it runs nothing, and the mouse
    // passes through it.
    setEnabled(true);
    if (_o.enabled && _o.onTap) connect(this, &QAbstractButton::clicked, this, [this] { _o.onTap(); });
    if (!_o.enabled) setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Judges by the file ending alone. The constructor uses it to decide between the icon and an empty
// space of the same width, so it needs _o to be set already.
bool SettingsItem::drawsImage() const {
    return _o.icon.endsWith(QLatin1String(".svg")) || _o.icon.endsWith(QLatin1String(".png"));
}

// The base class is not called, so the style draws no button frame or text. Pressed and hovered
// rows look the same, and a disabled one gets no highlight.
void SettingsItem::paintEvent(QPaintEvent *) {
    if (!_o.enabled) return;
    QPainter p(this);
    if (isDown() || underMouse()) p.fillRect(rect(), settingsRowHover());
}

// ---- SettingsOptionTile ----------------------------------------------------------------------

QString shownLanguageCode(const QString &selectedLanguage) {
    // Cuts the region off a language code: "pt_BR" and "en-US" become "pt" and "en". If the app
    // has no translation for the result, the language the kit is showing is returned, so a picker
    // that compares with this code marks the language the user actually sees.
    const QString code = selectedLanguage.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
    if (AppLocalizations::supportedLanguages().contains(code)) return code;
    return kit::language();
}

// Made to sit at the right end of an option tile: it wraps and aligns right, so a long value grows
// downwards once the tile limits its width.
QLabel *settingsValueLabel(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("SettingsValue"));
    l->setFont(kit::kitFont(16));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setWordWrap(true);
    l->setStyleSheet(
            QStringLiteral("color: %1;").arg(css(kit::role(AppColorRole::textPrimaryOrange500, kit::primaryColor()))));
    return l;
}

// A tile with icon, wrapping title and optional trailing view in the first line and the
// description below. It takes ownership of the trailing view. Unlike SettingsItem it does not make
// that view transparent to the mouse, so a control placed there can receive its own clicks.
SettingsOptionTile::SettingsOptionTile(const QString &icon, const QString &title, const QString &description,
                                       QWidget *trailing, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), _trailing(trailing) {
    setObjectName(QStringLiteral("SettingsOptionTile"));
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto *first = new QHBoxLayout();
    first->setSpacing(12);
    auto *iconView = new SettingsIcon(icon, QSize(24, 24), AppColorRole::iconPrimaryOrange500, this);
    first->addWidget(iconView, 0, Qt::AlignTop);
    _title = new QLabel(title, this);
    _title->setObjectName(QStringLiteral("SettingsOptionTitle"));
    _title->setFont(kit::kitFont(16));
    _title->setWordWrap(true);
    _title->setStyleSheet(
            QStringLiteral("color: %1;").arg(css(kit::role(AppColorRole::settingsOptionLabel, kit::textColor()))));
    first->addWidget(_title, 1, Qt::AlignTop);
    if (_trailing) {
        _trailing->setParent(this);
        first->addWidget(_trailing, 0, Qt::AlignTop | Qt::AlignRight);
        // The tile is read as one node: with a switch, a check box in the switch's state.
        if (auto *sw = qobject_cast<kit::BaseSwitch *>(_trailing)) sw->speakThrough(this);
    }
    column->addLayout(first);
    auto *desc = new QLabel(description, this);
    desc->setObjectName(QStringLiteral("SettingsOptionDescription"));
    desc->setFont(kit::kitFont(14));
    desc->setWordWrap(true);
    // The left margin puts the description under the title: 24 for the icon plus 12 for the
    // spacing.
    desc->setContentsMargins(36, 0, 0, 0);
    desc->setStyleSheet(
            QStringLiteral("color: %1;").arg(css(kit::role(AppColorRole::settingsOptionSubtitle, kit::hintColor()))));
    column->addWidget(desc);
    // The function is copied into the connection, so the tile needs no field for it. Without one
    // the tile still shows its hover but a click does nothing.
    if (onTap) connect(this, &QAbstractButton::clicked, this, [onTap] { onTap(); });
}

// The share is worked out again at each resize from the width inside the two margins of 12. A tile
// 400 wide gives (400 - 24) * 0.4 = 150.4, cut to 150. The lower bound of 0 covers a tile narrower
// than its margins, for which the result would be a negative maximum width.
void SettingsOptionTile::resizeEvent(QResizeEvent *e) {
    QAbstractButton::resizeEvent(e);
    // The trailing view never takes more than 40 % of the row: the title wraps instead.
    if (_trailing) _trailing->setMaximumWidth(std::max(0, int((width() - 24) * 0.4)));
}

void SettingsOptionTile::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (isDown() || underMouse()) p.fillRect(rect(), settingsRowHover());
}

// ---- choices ---------------------------------------------------------------------------------

SettingsChoiceOption::SettingsChoiceOption(const QString &title, const QString &subtitle, bool selected,
                                           std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), _selected(selected) {
    setObjectName(QStringLiteral("SettingsChoiceOption"));
    setText(title);
    // Checkable so that the button has a checked state for assistive tools to read; the box on
    // screen is drawn from _selected.
    setCheckable(true);
    setChecked(selected);
    // Qt must not uncheck the sibling options by itself. Which one is selected comes from the
    // value passed to each constructor.
    setAutoExclusive(false);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(title);
    // One of an exclusive group: a screen reader says "radio button, checked".
    kit::a11y::setRole(this, QAccessible::RadioButton);
    auto *row = new QHBoxLayout(this);
    // The left margin keeps the texts off the painted box: the box takes the first 20 pixels and 8
    // remain as a gap.
    row->setContentsMargins(28, 12, 0, 12);
    row->setSpacing(0);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(0);
    _title = new QLabel(title, this);
    _title->setFont(kit::kitFont(16));
    _title->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::textColor())));
    texts->addWidget(_title);
    if (!subtitle.isEmpty()) {
        auto *sub = new QLabel(subtitle, this);
        sub->setFont(kit::kitFont(12));
        sub->setWordWrap(true);
        sub->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::hintColor())));
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    // The choice is the caller's: the check box shows what the picker was given.
    connect(this, &QAbstractButton::clicked, this, [this, onTap] {
        // Qt has already flipped a checkable button when clicked is emitted, so the state is put
        // back first: an unselected option goes to checked and returns to unchecked. It is done
        // before onTap because that call may close the list this option belongs to. A new
        // selection shows once the caller builds the options again.
        setChecked(_selected);
        if (onTap) onTap();
    });
}

QString SettingsChoiceOption::title() const { return _title->text(); }

void SettingsChoiceOption::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown() || underMouse()) p.fillRect(rect(), settingsRowHover());
    // The half pixel offset puts the one pixel pen on whole pixels and keeps the outline crisp. In
    // a row 48 high the box runs from 14.5 to 33.5, so with the pen it covers 14 to 34, centred on
    // 24.
    const QRectF box(0.5, height() / 2.0 - 10 + 0.5, 19, 19);
    if (_selected) {
        p.setPen(QPen(kit::role(AppColorRole::borderOrange500, kit::primaryColor()), 1));
        p.setBrush(kit::role(AppColorRole::backgroundOrange500, kit::primaryColor()));
        p.drawRoundedRect(box, 2, 2);
        paintSettingsIcon(p, box, QStringLiteral("assets/icons/check.svg"), QSize(16, 16),
                          kit::role(AppColorRole::onAccent, Qt::white));
    } else {
        p.setPen(QPen(kit::role(AppColorRole::controlOutline, kit::hintColor()), 1));
        p.setBrush(kit::role(AppColorRole::insetSurfaceBackground, kit::surfaceColor()));
        p.drawRoundedRect(box, 2, 2);
    }
}

// Lays out a knob, title, optional description and the given options in order. The picker becomes
// the owner of the options through their parent, so callers may create them without one. Widgets
// of other types are accepted too.
SettingsChoicePicker::SettingsChoicePicker(const QString &title, const QString &description, QList<QWidget *> options,
                                           QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SettingsChoicePicker"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(0);
    _knob = new QWidget(this);
    _knob->setObjectName(QStringLiteral("SheetKnob"));
    _knob->setFixedSize(36, 4 + 32);
    column->addWidget(_knob, 0, Qt::AlignHCenter);
    _title = new QLabel(title, this);
    _title->setObjectName(QStringLiteral("SettingsChoiceTitle"));
    _title->setFont(kit::kitFont(20, 600));
    _title->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::textColor())));
    column->addWidget(_title);
    if (!description.isEmpty()) {
        column->addSpacing(4);
        auto *d = new QLabel(description, this);
        d->setObjectName(QStringLiteral("SettingsChoiceDescription"));
        d->setFont(kit::kitFont(14));
        d->setWordWrap(true);
        d->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::hintColor())));
        column->addWidget(d);
    }
    column->addSpacing(16);
    auto *list = new QWidget(this);
    list->setObjectName(QStringLiteral("SettingsChoiceOptions"));
    // The options are one group, named by the picker's title.
    list->setAccessibleName(title);
    kit::a11y::setRole(list, QAccessible::Grouping);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (QWidget *o : options) {
        o->setParent(list);
        rows->addWidget(o);
    }
    column->addWidget(list, 1);
}

// Whether the title is already shown by the surrounding dialog depends on where the picker sits,
// which may not be settled in the constructor, so it is asked at each show. The knob and the title
// are hidden or shown together.
void SettingsChoicePicker::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Inside the desktop picker that shows its own title there is neither knob nor title.
    const bool framed = kit::DesktopPropertyPickerScope::showsTitle(this);
    _knob->setVisible(!framed);
    _title->setVisible(!framed);
}

// Searches the whole subtree by type, so other widgets passed as options are left out of the
// result.
QList<SettingsChoiceOption *> SettingsChoicePicker::options() const { return findChildren<SettingsChoiceOption *>(); }

// Shows the language list and finishes when the dialog has closed. Without a context it finishes
// at once and shows nothing. The cubit is kept as a plain pointer by the dialog's handlers, so it
// must outlive the dialog.
QCoro::Task<> showLanguagePickerDialog(QWidget *context, LanguageCubit &language) {
    if (!context) co_return;
    kit::PropertyPickerOptions o;
    // The title is given twice, here for the desktop dialog and below for the picker, which hides
    // its own when the dialog shows one.
    o.desktopTitle = kit::loc(QStringLiteral("settings_language_title"));
    o.shrinkWrap = true;
    LanguageCubit *cubit = &language;
    Completer<QVariant> closed = kit::showPropertyPickerModal(
            context,
            [cubit](QWidget *parent) -> QWidget * {
                auto *holder = new QWidget(parent);
                holder->setObjectName(QStringLiteral("LanguagePickerDialog"));
                auto *column = new QVBoxLayout(holder);
                column->setContentsMargins(0, 0, 0, 0);
                kit::rebuildOnState<LanguageState>(*cubit, holder, [holder, column, cubit](const LanguageState &s) {
                    // The builder must cope with running again, so it empties the column first.
                    // Taking an item out leaves both the item and its widget to the caller. The
                    // item is deleted directly, the widget only later, because the rebuild may
                    // have been started from a click inside that very widget.
                    while (QLayoutItem *item = column->takeAt(0)) {
                        if (item->widget()) item->widget()->deleteLater();
                        delete item;
                    }
                    QList<QWidget *> options;
                    for (const LanguageItem &l : s.availableLanguages) {
                        // The code is copied for the click handler, which runs long after this
                        // state and its list may have been replaced.
                        const QString code = l.code;
                        options << new SettingsChoiceOption(
                                l.nativeName, l.englishName, l.code == shownLanguageCode(s.selectedLanguage),
                                [cubit, code, holder] {
                                    // The dialog closes first and the change then runs as a
                                    // detached task, so a slow change does not keep the dialog
                                    // open and the task is not tied to the dialog's life.
                                    kit::closeRoute(holder);
                                    runGuarded(cubit->changeLanguage(code), QStringLiteral("Language change"));
                                });
                    }
                    column->addWidget(new SettingsChoicePicker(kit::loc(QStringLiteral("settings_language_title")),
                                                               QString(), options, holder));
                });
                return holder;
            },
            o);
    co_await closed;
}

// ---- frame -----------------------------------------------------------------------------------

SettingsScreenFrame::SettingsScreenFrame(const QString &title, bool isSection, QWidget *parent,
                                         std::optional<QColor> pageBackground)
    : QWidget(parent), _isSection(isSection), _background(pageBackground) {
    setObjectName(QStringLiteral("SettingsScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A page used as a section inside another one gets no bar: the title is then not shown and no
    // back button is created, which is why the code below tests _back before using it.
    if (!isSection) {
        auto *bar = new QWidget(this);
        bar->setObjectName(QStringLiteral("SettingsScreenBar"));
        bar->setFixedHeight(56);
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(8, 0, 16, 0);
        row->setSpacing(8);
        auto *back = new kit::CustomLeadingBackButton({}, QMargins(8, 0, 8, 0), QSize(), false, bar);
        back->setObjectName(QStringLiteral("SettingsBack"));
        row->addWidget(back);
        _back = back;
        auto *t = new QLabel(title, bar);
        t->setObjectName(QStringLiteral("SettingsScreenTitle"));
        t->setFont(kit::kitFont(20, 600));
        t->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::textColor())));
        row->addWidget(t, 1);
        column->addWidget(bar);
    }
    auto *scroll = new QScrollArea(this);
    // This name ties several things together: the style sheet below selects by it and shownList
    // finds the page's list by it. Renaming it here alone would lose both the background and the
    // kept scroll position.
    scroll->setObjectName(QStringLiteral("SettingsScroll"));
    // The body follows the width of the viewport, so its labels wrap. There is no horizontal bar
    // to reach content whose minimum width is larger than the page.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area, its viewport and its body take the page colour of the look in force (the
    // screens are built again when the look changes).
    const QString page = css(_background ? *_background : kit::pageColor());
    // A slim bar in the look's thumb colour: the platform's bar with its arrows is light on a
    // dark page and reaches into the dialog's rounded corner.
    scroll->setStyleSheet(QStringLiteral("QScrollArea#SettingsScroll { background: %1; border: none; }"
                                         "QWidget#qt_scrollarea_viewport { background: %1; }"
                                         "QWidget#SettingsBody { background: %1; }"
                                         "QScrollBar:vertical { width: 6px; margin: 4px 2px 12px 0; "
                                         "background: transparent; }"
                                         "QScrollBar::handle:vertical { background: %2; border-radius: 2px; "
                                         "min-height: 24px; }"
                                         "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                                         "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { "
                                         "background: transparent; }")
                                  .arg(page,
                                       css(kit::role(AppColorRole::calendarScrollbarThumb,
                                                     kit::withOpacity(kit::hintColor(), 0.6)))));
    scroll->viewport()->setAutoFillBackground(false);
    // Created without a parent because setWidget hands it to the scroll area, which then owns it.
    // Pages add their rows to _body, the layout inside it.
    _bodyWidget = new QWidget();
    _bodyWidget->setObjectName(QStringLiteral("SettingsBody"));
    _bodyWidget->setAutoFillBackground(false);
    _body = new QVBoxLayout(_bodyWidget);
    _body->setContentsMargins(16, isSection ? 8 : 16, 16, 24);
    _body->setSpacing(0);
    scroll->setWidget(_bodyWidget);
    column->addWidget(scroll, 1);
}

// Asked at each show and not once, since what lies under the page can differ from one show to the
// next. Outside a navigator the button is left as it was.
void SettingsScreenFrame::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The first page of a navigator (the settings tab's overview) has nothing under it.
    if (_back)
        if (const kit::Navigator *nav = kit::Navigator::of(this)) _back->setVisible(nav->canPop());
}

void SettingsScreenFrame::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The theme's page colour: its "primary" colour is light in the dark looks, which would put
    // light text on a light section.
    const QColor bg = _background ? *_background : kit::pageColor();
    // Fills the whole widget, so the bar at the top, which sets no background, lies on the same
    // colour as the scrolling body.
    p.fillRect(rect(), bg);
}

// Starts a task nobody waits for; the text goes along to name it.
void runGuarded(QCoro::Task<> task, const QString &what) { async::detach(std::move(task), what); }

// Runs a change that reports whether it was stored, and shows an error when it was not. It does
// not wait for the result, so the caller must not take the setting as stored when this returns.
void runSettingChange(QWidget *context, QCoro::Task<bool> change, const QString &what) {
    QPointer<QWidget> ctx(context);
    // The lambda captures nothing and gets all it needs as parameters. Parameters are moved into
    // the coroutine's frame and survive its suspensions, while captures would live in the lambda
    // object, which is gone once this function returns.
    auto run = [](QPointer<QWidget> ctx, QCoro::Task<bool> change, QString what) -> QCoro::Task<> {
        // Starting from false makes an exception and a plain false end in the same message to the
        // user. Only the exception is logged, as only it carries a text.
        bool stored = false;
        try {
            stored = co_await std::move(change);
        } catch (const std::exception &e) {
            logger().error(what + QStringLiteral(" failed"), QString::fromUtf8(e.what()));
        }
        // The page may have been closed while the change was running. The QPointer is then null
        // and the message is dropped, where a raw pointer would be left dangling.
        if (!stored && ctx) kit::CustomOverlaySnackbar::showError(ctx, kit::loc(QStringLiteral("qa_unknown_error")));
    };
    auto job = run(ctx, std::move(change), what);
    async::detach(std::move(job), what);
}

namespace {

// The list a settings page scrolls: the one on screen, else the one about to show (none of whose
// way up to the page was hidden on purpose), the newest first.
QScrollArea *shownList(QWidget *page) {
    if (!page) return nullptr;
    // Later matches overwrite earlier ones, so with two lists in the same state the one added last
    // wins. That is what is wanted during a rebuild, when the old list may still wait for its
    // deletion beside the new one.
    QScrollArea *visible = nullptr, *coming = nullptr;
    for (QScrollArea *area : page->findChildren<QScrollArea *>(QStringLiteral("SettingsScroll"))) {
        if (area->isVisible()) {
            visible = area;
            continue;
        }
        bool hidden = false;
        // A child that has not been shown yet also counts as hidden in Qt, so isHidden alone would
        // reject a list that is about to appear. The second attribute is set only by an explicit
        // show or hide call; both together mean that someone hid this widget. The page itself is
        // not tested, so a list is found even while its page is hidden.
        for (QWidget *w = area; w && w != page && !hidden; w = w->parentWidget())
            hidden = w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
        if (!hidden) coming = area;
    }
    return visible ? visible : coming;
}

// The name marks a keeper that is still waiting. It is cleared when the keeper is done, because
// deletion comes later and a finished one must not be found in the meantime.
const QString kKeeperName = QStringLiteral("SettingsListKeeper");

// Waits until the page's list exists and is long enough, then scrolls it to the wanted value once
// and deletes itself. The wait is needed because a scroll bar clamps what it is given: setting 300
// while the maximum is still 0 would leave it at 0. It is a child of the page and goes with it if
// the moment never comes.
class ListKeeper final : public QObject {
public:
    ListKeeper(QWidget *page, int value) : QObject(page), _page(page), _value(value) {
        setObjectName(kKeeperName);
        page->installEventFilter(this);
        tryNow();
    }
    int value() const { return _value; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        // Both events can arrive while the page is unfinished: ChildAdded is sent when the child
        // may not be fully constructed, and a layout request comes before the new geometry. The
        // queued call looks after control is back in the event loop, and Qt drops it if the keeper
        // is deleted first. The event itself is passed on as usual.
        if (watched == _page && (e->type() == QEvent::LayoutRequest || e->type() == QEvent::ChildAdded))
            QMetaObject::invokeMethod(
                    this, [this] { tryNow(); }, Qt::QueuedConnection);
        return QObject::eventFilter(watched, e);
    }

private:
    void tryNow() {
        if (_done) return;
        QScrollArea *area = shownList(_page);
        if (!area) return;
        QScrollBar *bar = area->verticalScrollBar();
        // Connects once per list, although tryNow runs many times. If the page swaps its list
        // while waiting, the new one is connected as well. The QPointer turns null when a list is
        // deleted, so a new list at the same address is not mistaken for the old one.
        if (area != _watched) {
            _watched = area;
            connect(bar, &QScrollBar::rangeChanged, this, [this] { tryNow(); });
            // This signal comes from user actions such as dragging, and not from setValue. Once
            // the user scrolls, the keeper gives up instead of pulling the list away from them.
            connect(bar, &QScrollBar::actionTriggered, this, [this] { finish(); });
        }
        // With a wanted value of 300 and a maximum of 180 nothing happens yet; when more rows
        // raise the maximum to 420, rangeChanged brings the code back here and the value is set in
        // full.
        if (bar->maximum() < _value) return;
        bar->setValue(_value);
        finish();
    }
    // Can be reached more than once, since the connections stay in place until the deferred
    // deletion runs; the flag makes later calls do nothing.
    void finish() {
        if (_done) return;
        _done = true;
        _page->removeEventFilter(this);
        setObjectName(QString());
        deleteLater();
    }
    // A plain pointer is enough, because the page is the parent and deletes the keeper along with
    // itself.
    QWidget *_page;
    int _value;
    bool _done = false;
    QPointer<QScrollArea> _watched;
};

ListKeeper *waitingKeeper(QWidget *page) {
    // The cast rests on the name alone, so no other direct child of a page may carry it.
    // ListKeeper does not declare Q_OBJECT, which rules out qobject_cast. Looking only at direct
    // children keeps the keeper of a page nested inside this one out of the result.
    return page ? static_cast<ListKeeper *>(page->findChild<QObject *>(kKeeperName, Qt::FindDirectChildrenOnly))
                : nullptr;
}

} // namespace

// The value still being waited for comes before the bar's own. If a page is rebuilt twice in a
// row, the new bar may still be at 0 while 300 is wanted; reading the bar would then lose the
// place. A null page or one without a list gives 0.
int settingsListPosition(QWidget *page) {
    if (ListKeeper *waiting = waitingKeeper(page)) return waiting->value();
    QScrollArea *area = shownList(page);
    return area ? area->verticalScrollBar()->value() : 0;
}

void keepSettingsListAt(QWidget *page, int value) {
    if (!page) return;
    // At most one keeper may be found per page, so the earlier one loses its name at once and not
    // only when its deferred deletion runs. This also happens for a value of 0, which cancels the
    // wait; no new keeper is made then, as a fresh list starts at the top anyway.
    if (ListKeeper *waiting = waitingKeeper(page)) {
        waiting->setObjectName(QString());
        waiting->deleteLater();
    }
    if (value > 0) new ListKeeper(page, value);
}

} // namespace vel::settings
