/*
 * Checks that one particular Qt warning makes the hook run its callback once, on the thread that
 * made the hook, and that other warnings do not. When another thread logs the warning, that thread
 * must be held until the callback has finished, as the process would end right after it.
 */
#include "window/qt/last_hand_over.h"

#include "tests/support/eventually.h"

#include <QTest>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using subnetchat::linux_qt::LastHandOver;
using subnetchat::testing::Eventually;

namespace {

constexpr char WaylandBroke[] = "The Wayland connection broke. Did the Wayland compositor die?";

} // namespace

class LastHandOverTest : public QObject {
    Q_OBJECT

private slots:
    void shouldHandOverOnTheWindowsThreadWhileQtsThreadWaits();
    void shouldHandOverOnceWhenTheWindowsThreadGetsThereItself();
    void shouldIgnoreOtherWarnings();
};

void LastHandOverTest::shouldHandOverOnTheWindowsThreadWhileQtsThreadWaits()
{
    // Atomic, as this thread writes it and the other reads it.
    std::atomic<int> handedOver = 0;
    std::thread::id ranOn;
    LastHandOver hook(
        [&] {
            ranOn = std::this_thread::get_id();
            std::this_thread::sleep_for(50ms); // the sends
            ++handedOver;
        },
        10s);
    std::atomic<bool> returned = false;
    // Left at -1 if the warning never returns, 0 if it returned before the callback finished, 1 if
    // it waited.
    int handedOverBeforeReturning = -1;
    QTest::ignoreMessage(QtWarningMsg, WaylandBroke);
    // As Qt's Wayland thread says it, before it ends the process.
    std::thread qtThread([&] {
        qWarning("%s", WaylandBroke);
        handedOverBeforeReturning = handedOver;
        returned = true;
    });
    QVERIFY(Eventually([&] { return returned.load(); }));
    // Joined after the wait above: the callback needs this thread, so joining first would keep it
    // from running.
    qtThread.join();
    QCOMPARE(handedOverBeforeReturning, 1);
    QCOMPARE(ranOn, std::this_thread::get_id());
}

void LastHandOverTest::shouldHandOverOnceWhenTheWindowsThreadGetsThereItself()
{
    int handedOver = 0;
    LastHandOver hook([&] { ++handedOver; }, 10s);
    QTest::ignoreMessage(QtWarningMsg, WaylandBroke);
    qWarning("%s", WaylandBroke);
    QCOMPARE(handedOver, 1);
    hook.BeforeEnd();
    // Time for a wrongly queued second call to run and be counted.
    QTest::qWait(10);
    QCOMPARE(handedOver, 1);
}

void LastHandOverTest::shouldIgnoreOtherWarnings()
{
    int handedOver = 0;
    LastHandOver hook([&] { ++handedOver; }, 10s);
    QTest::ignoreMessage(QtWarningMsg, "Some other warning");
    qWarning("Some other warning");
    QTest::qWait(10);
    QCOMPARE(handedOver, 0);
}

QTEST_MAIN(LastHandOverTest)
#include "last_hand_over_test.moc"
