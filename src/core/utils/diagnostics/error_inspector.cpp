/*
 * Builds the text of an error report from an error, its description and its stack trace, adding
 * what replaceable platform callbacks tell about the application and device. toMapNow gathers the
 * fields, toReadableFormatNow lays them out and masks the finished text, and the coroutine forms
 * return the same results without suspending. The platform callbacks, the address override and the
 * cached device data are process-wide and share one mutex. That mutex is not recursive, so code
 * holding it must not call the functions here that lock it.
 */
#include "core/utils/diagnostics/error_inspector.h"

#include "core/config/app_config.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QTimeZone>
#include <mutex>

namespace vel {

namespace {

std::mutex g_platformMutex;
std::optional<DiagnosticPlatform> g_platform;
std::optional<DiagnosticEndpoints> g_endpoints;
std::optional<DiagnosticDeviceInfo> g_deviceInfo;

// Only a null variant prints as "null"; an empty but present string leaves the place after the
// label blank.
QString orNull(const QVariant &v) { return v.isNull() ? QStringLiteral("null") : v.toString(); }

// A variable that is set but empty counts as unset and gives the fallback, because qgetenv returns
// an empty array in both cases.
QString pathFromEnv(const char *name, const char *fallback) {
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? QString::fromLatin1(fallback) : QString::fromUtf8(v);
}

} // namespace

// signedInLogin stays an empty std::function here, which is why toMapNow tests each callback
// before calling it.
DiagnosticPlatform DiagnosticPlatform::systemDefault() {
    DiagnosticPlatform p;
    p.packageInfo = []() -> std::optional<PackageInfo> {
        if (!QCoreApplication::instance()) return std::nullopt;
        const QString version = QCoreApplication::applicationVersion();
        if (version.isEmpty()) return std::nullopt;
        const QVariant build = QCoreApplication::instance()->property("buildNumber");
        // The build number comes from a dynamic property of the application object. Version 1.4.2
        // without that property is reported as "1.4.2(0)".
        return PackageInfo{version, build.isValid() ? build.toString() : QStringLiteral("0")};
    };
    p.deviceInfo = []() -> std::optional<DeviceInfo> {
#ifdef Q_OS_WIN
        const QString system = QStringLiteral("Windows ") + QSysInfo::kernelVersion();
#else
        const QString system = QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion();
#endif
        return DeviceInfo{QSysInfo::prettyProductName(), system};
    };
    return p;
}

// The default is built on first use, under the lock, so systemDefault must not take the mutex
// itself. A platform set earlier through setCurrent is kept.
DiagnosticPlatform &DiagnosticPlatform::current() {
    std::lock_guard lock(g_platformMutex);
    if (!g_platform) g_platform = systemDefault();
    return *g_platform;
}

// Device data already cached by deviceInfoOnce is not refreshed by a new platform;
// resetDeviceInfoForTests clears it.
void DiagnosticPlatform::setCurrent(DiagnosticPlatform platform) {
    std::lock_guard lock(g_platformMutex);
    g_platform = std::move(platform);
}

DiagnosticEndpoints DiagnosticEndpoints::current() {
    {
        std::lock_guard lock(g_platformMutex);
        if (g_endpoints) return *g_endpoints;
    }
    // Trailing slashes are cut because the default paths bring their own leading slash. A path
    // from the environment is appended as it stands, so it needs one too.
    QString origin = AppConfig::current().diagnosticsOrigin;
    while (origin.endsWith(QLatin1Char('/'))) origin.chop(1);
    return {origin + pathFromEnv("VELORA_ERROR_REPORT_PATH", "/api/error-report"),
            origin + pathFromEnv("VELORA_DEBUG_ERROR_REPORT_PATH", "/api/error-report-debug")};
}

// Passing nullopt returns current() to the addresses computed from the configuration and
// environment.
void DiagnosticEndpoints::setCurrentForTests(std::optional<DiagnosticEndpoints> endpoints) {
    std::lock_guard lock(g_platformMutex);
    g_endpoints = std::move(endpoints);
}

QString diagnosticTimeZoneOffset(const QDateTime &local) {
    const int offset = local.offsetFromUtc(); // seconds
    // Division truncates toward zero: -12600 seconds gives -3 hours and a remainder of -1800, so
    // "-0330".
    const int hours = offset / 3600;
    const int minutes = std::abs(offset % 3600) / 60;
    // Offsets between -1 hour and zero have hours equal to 0, so the sign must come from the
    // offset itself: -1800 seconds gives "-0030", not "+0030".
    const QString sign = (hours < 0 || (hours == 0 && offset < 0)) ? QStringLiteral("-") : QStringLiteral("+");
    return sign +
            QStringLiteral("%1%2").arg(std::abs(hours), 2, 10, QLatin1Char('0')).arg(minutes, 2, 10, QLatin1Char('0'));
}

QString ErrorInspector::extractImportantStackTrace(const QString &stackTrace) {
    static const QStringList runtimeMarkers{
            QStringLiteral("libc.so"),   QStringLiteral("libstdc++"), QStringLiteral("libgcc"),
            QStringLiteral("libQt6"),    QStringLiteral("libQCoro"),  QStringLiteral("/usr/include/"),
            QStringLiteral("/usr/lib/"), QStringLiteral("ld-linux"),
    };
    QStringList kept;
    for (const QString &line : stackTrace.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty()) continue;
        if (line.trimmed() == QLatin1String("<asynchronous suspension>")) continue;
        // A marker matches anywhere in the line, so a frame is dropped even when the library name
        // appears only in its path.
        if (std::any_of(runtimeMarkers.begin(), runtimeMarkers.end(),
                        [&](const QString &m) { return line.contains(m); }))
            continue;
        kept << line;
        // The cap counts kept lines, so dropped frames do not use up the five.
        if (kept.size() == 5) break;
    }
    return kept.join(QLatin1Char('\n'));
}

QCoro::Task<std::vector<std::pair<QString, QVariant>>> ErrorInspector::toMap() const { co_return toMapNow(); }

std::vector<std::pair<QString, QVariant>> ErrorInspector::toMapNow() const {
    const DiagnosticPlatform &platform = DiagnosticPlatform::current();
    QVariant version;
    // Each callback has its own try block, so one that throws leaves only its own value absent and
    // the rest of the report is still built.
    try {
        if (platform.packageInfo)
            if (auto p = platform.packageInfo())
                version = p->version + QLatin1Char('(') + p->buildNumber + QLatin1Char(')');
    } catch (...) {}
    QVariantMap device;
    std::optional<DeviceInfo> info;
    try {
        if (platform.deviceInfo) info = platform.deviceInfo();
    } catch (...) {}
    QVariant login;
    try {
        if (platform.signedInLogin)
            if (auto l = platform.signedInLogin()) login = *l;
    } catch (...) {}
    // A vector of pairs keeps the insertion order, which a QVariantMap would replace with key
    // order.
    std::vector<std::pair<QString, QVariant>> map;
    map.emplace_back(QStringLiteral("TimeZone"), diagnosticTimeZoneOffset(Clock::instance().now()));
    map.emplace_back(QStringLiteral("App Version"), version);
    map.emplace_back(QStringLiteral("Description Error"), description);
    device.insert(QStringLiteral("email"), login);
    device.insert(QStringLiteral("model"), info ? QVariant(info->productName) : QVariant());
    // Without device data the system falls back to a fixed word, while the model stays null and
    // prints as "null".
    device.insert(QStringLiteral("system_version"), info ? info->systemVersion : QStringLiteral("windows"));
    device.insert(QStringLiteral("isPhysicalDevice"), QVariant());
    map.emplace_back(QStringLiteral("DeviceInfo"), device);
    map.emplace_back(QStringLiteral("‼️Error‼️"), error);
    map.emplace_back(QStringLiteral("‼️StackTrace‼️"), extractImportantStackTrace(stackTrace));
    return map;
}

QString ErrorInspector::toReadableFormatNow() const {
    const auto map = toMapNow();
    // Keys must match those in toMapNow exactly, emoji included. An unknown key gives a null
    // variant, which for the stack trace silently drops its section.
    const auto value = [&](const char *key) {
        for (const auto &[k, v] : map)
            if (k == QString::fromUtf8(key)) return v;
        return QVariant();
    };
    const QVariantMap device = value("DeviceInfo").toMap();
    QString out;
    if (!error.isEmpty()) out += QStringLiteral("❌ Error: ") + error + QLatin1Char('\n');
    if (!description.isEmpty()) {
        QString d = description;
        d.remove(QStringLiteral("❌"));
        out += QStringLiteral("📝 Description:\n") + d + QLatin1Char('\n');
    }
    const QString stack = value("‼️StackTrace‼️").toString();
    if (!stack.isEmpty()) out += QStringLiteral("📚 Stack Trace:\n") + stack + QLatin1Char('\n');
    out += QStringLiteral("📱 Device Info:\n");
    out += QStringLiteral("App Version: ") + orNull(value("App Version")) + QLatin1Char('\n');
    out += QStringLiteral("TimeZone: ") + orNull(value("TimeZone")) + QLatin1Char('\n');
    out += QStringLiteral("Email: ") + orNull(device.value(QStringLiteral("email"))) + QLatin1Char('\n');
    out += QStringLiteral("Model: ") + orNull(device.value(QStringLiteral("model"))) + QLatin1Char('\n');
    out += QStringLiteral("System: ") + orNull(device.value(QStringLiteral("system_version"))) + QLatin1Char('\n');
    out += QStringLiteral("Physical Device: ") + orNull(device.value(QStringLiteral("isPhysicalDevice"))) +
            QLatin1Char('\n');
    // Error texts and stacks can carry request bodies: no secret leaves the device.
    return maskLogText(out);
}

QCoro::Task<QString> ErrorInspector::toReadableFormat() const { co_return toReadableFormatNow(); }

namespace {
// The application version, read at the first request and kept for the process, also when the
// reading failed.
DiagnosticDeviceInfo deviceInfoOnce() {
    {
        // The lock is released before the platform is read, because DiagnosticPlatform::current()
        // takes the same mutex and would deadlock.
        std::lock_guard lock(g_platformMutex);
        if (g_deviceInfo) return *g_deviceInfo;
    }
    DiagnosticDeviceInfo info;
    try {
        const DiagnosticPlatform &platform = DiagnosticPlatform::current();
        if (platform.packageInfo)
            if (auto p = platform.packageInfo())
                info.appVersion = p->version + QLatin1Char('(') + p->buildNumber + QLatin1Char(')');
    } catch (...) {}
    std::lock_guard lock(g_platformMutex);
    // Two threads can both find the cache empty and read the version; the first to store wins and
    // both return that stored value.
    if (!g_deviceInfo) g_deviceInfo = info;
    return *g_deviceInfo;
}
} // namespace

QCoro::Task<DiagnosticDeviceInfo> ErrorInspector::captureDiagnosticDeviceInfo() { co_return deviceInfoOnce(); }

QCoro::Task<std::optional<DiagnosticDeviceInfo>> ErrorInspector::captureDiagnosticDeviceInfoWithin(qint64 ms) {
    Q_UNUSED(ms); // the platform answers at once, so the limit never comes into play
    co_return co_await captureDiagnosticDeviceInfo();
}

void ErrorInspector::resetDeviceInfoForTests() {
    std::lock_guard lock(g_platformMutex);
    g_deviceInfo.reset();
}

} // namespace vel
