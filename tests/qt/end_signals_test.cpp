/*
 * Raises real signals in the test process to check how they reach a callback given to the watcher.
 * The callback must run from the event loop and not inside the signal handler, so each check first
 * sees no call and then waits for one. A last test compares the SIGHUP handler before, during and
 * after a watcher's life, since the watcher must put back what it replaced.
 */
#include "window/qt/end_signals.h"

#include "tests/support/eventually.h"

#include <QTest>

#include <signal.h>

using subnetchat::linux_qt::EndSignals;
using subnetchat::testing::Eventually;

class EndSignalsTest : public QObject {
    Q_OBJECT

private slots:
    void shouldBringEachEndingSignalToTheEventLoop_data();
    void shouldBringEachEndingSignalToTheEventLoop();
    void shouldLeaveTheHandlersAsTheyWere();
};

void EndSignalsTest::shouldBringEachEndingSignalToTheEventLoop_data()
{
    QTest::addColumn<int>("ending");
    QTest::newRow("SIGTERM (a logout)") << SIGTERM;
    QTest::newRow("SIGINT (Ctrl-C)") << SIGINT;
    QTest::newRow("SIGHUP (the terminal's end)") << SIGHUP;
}

void EndSignalsTest::shouldBringEachEndingSignalToTheEventLoop()
{
    QFETCH(int, ending);
    int asked = 0;
    EndSignals watcher([&] { ++asked; });
    QVERIFY(watcher.Watching());
    // Without the handler, this would end the test.
    QCOMPARE(raise(ending), 0);
    QCOMPARE(asked, 0); // not from the handler
    QVERIFY(Eventually([&] { return asked == 1; }));
    // A second signal must get through too, so the first may not use up the handler.
    QCOMPARE(raise(ending), 0);
    QVERIFY(Eventually([&] { return asked == 2; }));
}

void EndSignalsTest::shouldLeaveTheHandlersAsTheyWere()
{
    struct sigaction before {};
    // With a null new action, sigaction just reads the current one.
    sigaction(SIGHUP, nullptr, &before);
    {
        EndSignals watcher([] {});
        struct sigaction during {};
        sigaction(SIGHUP, nullptr, &during);
        QVERIFY(during.sa_handler != before.sa_handler);
    }
    struct sigaction after {};
    sigaction(SIGHUP, nullptr, &after);
    QVERIFY(after.sa_handler == before.sa_handler);
}

QTEST_MAIN(EndSignalsTest)
#include "end_signals_test.moc"
