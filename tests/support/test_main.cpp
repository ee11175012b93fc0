// The test main: a QApplication on the offscreen platform, then GoogleTest.
#include "core/utils/logger/logger.h"
#include "support/loop_threads.h"

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

// What a test let go of with deleteLater() from its own body (a transport's network manager,
// a holder's widgets) is posted at the outermost level, where no loop turns to deliver it: the
// waits of the tests only process events. It goes when the test ends, as it would when the
// program's loop came round again; a network manager that goes stops its thread and closes its
// keep-alive connections with it, so no such thread is left running when the program ends.
void deleteWhatWasLetGo() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A test that ends in the middle of a press (a picture of a drag) would leave the button held
// for the tests after it: the application's button state is process-wide, and a view that asks
// whether a button is down (a drag keeps its grab) would behave as if the user still held it.
void releaseHeldButtons() {
    const Qt::MouseButtons held = QGuiApplication::mouseButtons();
    if (held == Qt::NoButton) return;
    QWidget receiver;
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton, Qt::BackButton, Qt::ForwardButton})
        if (held & b) QTest::mouseRelease(&receiver, b);
}

// Threads that run their own event loop and must have ended with their owners: a network
// manager's and a database connection's. One still running when the program ends holds on its
// stack what it allocated there, and the leak checker, which may not stop a busy thread in time
// to read its stack, would report those blocks now and then.
QStringList loopThreadsLeft() { return vel::test::loopThreadsRunning(); }

// A QThread is done for its owner (its wait() returns) before the system thread under it has
// run its last cleanup and exited, and on a busy machine that takes a while: such a thread is
// given until the deadline to go. One still running after it was left running.
QStringList loopThreadsLeftAfter(std::chrono::milliseconds grace, qsizetype allowed = 0) {
    const auto deadline = std::chrono::steady_clock::now() + grace;
    QStringList left = loopThreadsLeft();
    while (left.size() > allowed && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        left = loopThreadsLeft();
    }
    return left;
}

// Once everything the run kept is destroyed, no such thread may be left.
void failOnLoopThreadsLeft() {
    const QStringList left = loopThreadsLeftAfter(std::chrono::seconds(10));
    if (left.isEmpty()) return;
    std::fprintf(stderr, "Threads left running at the end: %s\n", qPrintable(left.join(QStringLiteral(", "))));
    std::fflush(stderr);
    std::_Exit(1);
}

// Each test leaves the application as it found it: no button held, nothing waiting to be deleted.
// A test after which more such threads run than before it is named, so that the one that leaves
// a thread behind is found without a search.
class TestEnd : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { _threadsBefore = loopThreadsLeft().size(); }
    void OnTestEnd(const ::testing::TestInfo &test) override {
        releaseHeldButtons();
        deleteWhatWasLetGo();
        if (const QStringList left = loopThreadsLeftAfter(std::chrono::seconds(2), _threadsBefore);
            left.size() > _threadsBefore)
            std::fprintf(stderr, "%s.%s leaves threads running: %s\n", test.test_suite_name(), test.name(),
                         qPrintable(left.join(QStringLiteral(", "))));
    }
    void OnTestSuiteEnd(const ::testing::TestSuite &) override { deleteWhatWasLetGo(); }
    qsizetype _threadsBefore = 0;
};

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer: the leak check at the end walks each thread's dynamic TLS as the
// sanitizer recorded it from __tls_get_addr, and a library loaded at run time whose slot was
// given back by the time of the check (Qt's plugins, the image libraries they bring) leaves a
// stale range there, on which the check itself crashes ("LeakSanitizer has encountered a fatal
// error") after every test passed: the check never ran. Without that recording it scans the
// static TLS and the heap, and runs to its end.
extern "C" const char *__asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A look at the pictures on another platform (xcb under Xvfb); tests themselves run offscreen.
    if (!qEnvironmentVariableIsEmpty("VELORA_TEST_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qgetenv("VELORA_TEST_PLATFORM"));
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    // The engine of the embedded web view refuses to start its sandbox as root (it would not
    // start at all): only then it runs without. Its shared GL context comes with the first web
    // view, as in the program.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Registered before anything a test keeps to the end of the run (a function's static, a
    // thread's own instance), so it runs after those are destroyed and before the leak check.
    std::atexit(failOnLoopThreadsLeft);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velora_tests"));
    QApplication::setOrganizationName(QStringLiteral("velora"));
    // Tests read their own log sinks; the console stays quiet unless asked for.
    vel::logger().setConsoleEnabled(qEnvironmentVariableIsSet("VELORA_TEST_LOG"));
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestEnd);
    const int rc = RUN_ALL_TESTS();
    deleteWhatWasLetGo();
    return rc;
}
