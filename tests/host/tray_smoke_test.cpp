// The real program on a virtual X display with a stand-in tray host on a private session bus:
// closing hides the window, the tray menu speaks the session's language, and "Quit" ends the
// program with exit code 0. Pictures of the window land under <build>/screens.
#include "qt_tray_icon.h"

#include "platform/tray/tray_icon.h"
#include "support/private_bus.h"
#include "support/render.h"
#include "support/temp_env.h"
#include "support/virtual_display.h"
#include "support/wait.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <dlfcn.h>
#include <gtest/gtest.h>
// Xlib last: its macros clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
namespace {
constexpr int kXFalse = False;
constexpr int kViewable = IsViewable;
constexpr int kClientMessage = ClientMessage;
} // namespace
#undef Bool
#undef Status
#undef None
#undef True
#undef False
#undef Always
#undef Success
#undef Unsorted
#undef FontChange
#undef Expose
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut
#undef CursorShape
#undef IsViewable
#undef ClientMessage

namespace {

// The parts of Xlib the test uses, loaded at run time so the tests link no X library.
struct Xlib {
    void *handle = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
#define XFN(name) decltype(&::name) name = handle ? reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)) : nullptr
    XFN(XOpenDisplay);
    XFN(XCloseDisplay);
    XFN(XQueryTree);
    XFN(XFetchName);
    XFN(XFree);
    XFN(XGetWindowAttributes);
    XFN(XInternAtom);
    XFN(XSendEvent);
    XFN(XFlush);
    XFN(XSync);
    XFN(XGetImage);
    XFN(XSetErrorHandler);
    XFN(XGetWindowProperty);
#undef XFN
    bool ok() const { return handle && XOpenDisplay && XGetImage; }
};

// A window can go between listing it and asking for its name (the program makes and drops
// windows of its own while it starts): such an error is the answer "not that window", not a
// reason to end the test process, which is what Xlib's own handler does.
int ignoreXError(Display *, XErrorEvent *) { return 0; }

// A stand-in panel: the watcher that tray icons register with.
class FakeStatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredItems() const { return items; }
    QStringList items;
    QString itemService, itemPath;

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &serviceOrPath, const QDBusMessage &message) {
        itemService = serviceOrPath.startsWith(QLatin1Char('/')) ? message.service() : serviceOrPath;
        itemPath = serviceOrPath.startsWith(QLatin1Char('/')) ? serviceOrPath : QStringLiteral("/StatusNotifierItem");
        items << itemService;
    }
    void RegisterStatusNotifierHost(const QString &) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &);
    void StatusNotifierItemUnregistered(const QString &);
    void StatusNotifierHostRegistered();
};

struct MenuEntry {
    int id;
    QString label;
};

void readLayout(const QDBusArgument &arg, QList<MenuEntry> &out) {
    int id = 0;
    QVariantMap props;
    arg.beginStructure();
    arg >> id >> props;
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        readLayout(child.variant().value<QDBusArgument>(), out);
    }
    arg.endArray();
    arg.endStructure();
    if (props.contains(QStringLiteral("label"))) out << MenuEntry{id, props.value(QStringLiteral("label")).toString()};
}

// The main window of the program on the display, found by its title.
::Window findVeloraWindow(Xlib &x, Display *d) {
    ::Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    if (!x.XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char *name = nullptr;
        if (x.XFetchName(d, children[i], &name) && name) {
            if (QString::fromUtf8(name) == QLatin1String("Velora")) found = children[i];
            x.XFree(name);
        }
    }
    if (children) x.XFree(children);
    return found;
}

bool isMapped(Xlib &x, Display *d, ::Window w) {
    XWindowAttributes a{};
    return x.XGetWindowAttributes(d, w, &a) && a.map_state == kViewable;
}

// The sizes of the icon the window gives the task bar and the window list (_NET_WM_ICON: width,
// height and the pixels, for each size in turn).
QList<int> windowIconSizes(Xlib &x, Display *d, ::Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    QList<int> sizes;
    const Atom icon = x.XInternAtom(d, "_NET_WM_ICON", kXFalse);
    if (x.XGetWindowProperty(d, w, icon, 0, 1 << 22, kXFalse, AnyPropertyType, &type, &format, &count, &after, &data) !=
                0 ||
        !data)
        return sizes;
    const auto *values = reinterpret_cast<const unsigned long *>(data); // format 32 comes as longs
    for (unsigned long i = 0; format == 32 && i + 2 <= count;) {
        const unsigned long width = values[i], height = values[i + 1];
        if (width != height || width == 0 || i + 2 + width * height > count) break;
        sizes << int(width);
        i += 2 + width * height;
    }
    x.XFree(data);
    return sizes;
}

void sendClose(Xlib &x, Display *d, ::Window w) {
    XEvent ev{};
    ev.xclient.type = kClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = x.XInternAtom(d, "WM_PROTOCOLS", kXFalse);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(x.XInternAtom(d, "WM_DELETE_WINDOW", kXFalse));
    ev.xclient.data.l[1] = 0; // CurrentTime
    x.XSendEvent(d, w, kXFalse, NoEventMask, &ev);
    x.XFlush(d);
}

QString saveWindow(Xlib &x, Display *d, ::Window w, const QString &name) {
    XWindowAttributes a{};
    x.XGetWindowAttributes(d, w, &a);
    XImage *image = x.XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return {};
    const QImage picture = QImage(reinterpret_cast<const uchar *>(image->data), a.width, a.height,
                                  image->bytes_per_line, QImage::Format_RGB32)
                                   .copy();
    image->f.destroy_image(image);
    const QString dir = QStringLiteral(VELORA_BUILD_DIR "/screens");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    picture.save(path);
    return path;
}

struct Language {
    const char *locale;
    const char *suffix;
    const char *open;
    const char *quit;
};

void runSmoke(const Language &lang) {
    Xlib x;
    if (!x.ok()) GTEST_SKIP() << "libX11 is not installed";
    vel::test::VirtualDisplay display;
    if (display.name().isEmpty()) GTEST_SKIP() << "Xvfb is not installed (scripts/bootstrap installs it)";
    vel::test::PrivateBus bus;
    if (!bus.available()) GTEST_SKIP() << "dbus-daemon is not installed";

    QDBusConnection panel = bus.connect();
    FakeStatusNotifierWatcher watcher;
    ASSERT_TRUE(panel.registerObject("/StatusNotifierWatcher", &watcher,
                                     QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                             QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(panel.registerService("org.kde.StatusNotifierWatcher"));

    vel::test::TempEnv env;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("QT_QPA_PLATFORM", "xcb");
    e.insert("DISPLAY", display.name());
    e.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    e.insert("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
    e.insert("LANG", lang.locale);
    e.insert("LC_ALL", lang.locale);
    e.remove("LANGUAGE");
    for (const char *v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "HOME"})
        e.insert(v, qEnvironmentVariable(v));
    QProcess app;
    app.setProcessEnvironment(e);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(VELORA_APP_BINARY, {});
    ASSERT_TRUE(app.waitForStarted(10000));

    Display *d = x.XOpenDisplay(display.name().toLatin1().constData());
    if (x.XSetErrorHandler) x.XSetErrorHandler(ignoreXError);
    ASSERT_NE(d, nullptr);
    ::Window window = 0;
    ASSERT_TRUE(
            vel::test::waitUntil([&] { return (window = findVeloraWindow(x, d)) && isMapped(x, d, window); }, 20000))
            << "the window appears";
    ASSERT_TRUE(vel::test::waitUntil([&] { return !watcher.itemService.isEmpty(); }, 10000))
            << "the tray icon registers";
    // The task bar and the window list get the program's icon at every size it is drawn at.
    QList<int> iconSizes;
    EXPECT_TRUE(vel::test::waitUntil([&] { return !(iconSizes = windowIconSizes(x, d, window)).isEmpty(); }, 5000));
    std::sort(iconSizes.begin(), iconSizes.end());
    EXPECT_EQ(iconSizes, (QList<int>{16, 22, 24, 32, 48, 64, 128, 256}));

    // The tray menu in the session's language.
    QDBusInterface item(watcher.itemService, watcher.itemPath, "org.kde.StatusNotifierItem", panel);
    const QString menuPath = qvariant_cast<QDBusObjectPath>(item.property("Menu")).path();
    ASSERT_FALSE(menuPath.isEmpty());
    QDBusMessage layoutCall =
            QDBusMessage::createMethodCall(watcher.itemService, menuPath, "com.canonical.dbusmenu", "GetLayout");
    layoutCall << 0 << -1 << QStringList();
    const QDBusMessage layout = panel.call(layoutCall);
    ASSERT_EQ(layout.type(), QDBusMessage::ReplyMessage) << layout.errorMessage().toStdString();
    QList<MenuEntry> entries;
    readLayout(layout.arguments().at(1).value<QDBusArgument>(), entries);
    QStringList labels;
    for (const auto &m : entries) labels << m.label;
    EXPECT_EQ(labels, (QStringList{QString::fromUtf8(lang.open), QString::fromUtf8(lang.quit)}));

    vel::test::pump(300); // the first frame settles
    const QString png = saveWindow(x, d, window, QStringLiteral("host_window_") + lang.suffix);
    EXPECT_FALSE(png.isEmpty());

    // Close hides; the program goes on; the tray icon brings the window back.
    sendClose(x, d, window);
    ASSERT_TRUE(vel::test::waitUntil(
            [&] {
                x.XSync(d, kXFalse);
                return !isMapped(x, d, window);
            },
            5000))
            << "close hides";
    EXPECT_EQ(app.state(), QProcess::Running);
    item.call("Activate", 0, 0);
    ASSERT_TRUE(vel::test::waitUntil(
            [&] {
                x.XSync(d, kXFalse);
                return isMapped(x, d, window);
            },
            5000))
            << "a click shows it";

    // "Quit" from the menu ends the program with 0.
    ASSERT_EQ(entries.size(), 2);
    QDBusMessage click =
            QDBusMessage::createMethodCall(watcher.itemService, menuPath, "com.canonical.dbusmenu", "Event");
    click << entries[1].id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QString())) << 0u;
    panel.call(click, QDBus::NoBlock);
    ASSERT_TRUE(vel::test::waitUntil([&] { return app.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    x.XCloseDisplay(d);
}
} // namespace

TEST(VeloraAppOnX, CloseHidesTheMenuFollowsTheSessionAndQuitEnds_English) {
    runSmoke({"en_US.UTF-8", "en", "Open Velora", "Quit application"});
}

TEST(VeloraAppOnX, CloseHidesTheMenuFollowsTheSessionAndQuitEnds_Russian) {
    runSmoke({"ru_RU.UTF-8", "ru", "Открыть Velora", "Завершить приложение"});
}

TEST(TrayMenu, PicturesInEnglishAndRussian) {
    for (const char *lang : {"en", "ru"}) {
        host::QtTrayIcon icon(host::appIcon(), vel::trayMenuTexts(QString::fromLatin1(lang)));
        QMenu *menu = icon.menu();
        ASSERT_EQ(menu->actions().size(), 2);
        EXPECT_EQ(menu->actions()[1]->text(), vel::trayMenuTexts(QString::fromLatin1(lang)).quit);
        const QString path = vel::test::renderToPng(*menu, QStringLiteral("tray_menu_") + lang, menu->sizeHint());
        EXPECT_TRUE(QFile::exists(path));
        menu->hide();
    }
}

#include "tray_smoke_test.moc"
