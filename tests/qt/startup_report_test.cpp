/*
 * Runs the startup failure report for several kinds of error and checks the message box text, the
 * log and the exit status. ReportStartupFailure blocks until its box is closed, so each test first
 * queues a zero timer; it fires inside the box's own event loop, finds the active modal window,
 * reads it and clicks OK. What it read goes into locals captured by reference, which are checked
 * after the call returns.
 */
#include "tests/support/eventually.h"
#include "window/qt/startup_report.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sstream>

using subnetchat::linux_qt::ReportStartupFailure;
using subnetchat::StartupError;
using subnetchat::testing::Eventually;
using Kind = StartupError::Kind;

class StartupReportTest : public QObject {
    Q_OBJECT

private slots:
    void shouldTellWhyAndExitWithAFailureOnceClosed_data();
    void shouldTellWhyAndExitWithAFailureOnceClosed();
    void shouldSpeakArabicRightToLeftToAnArabicUser();
};

void StartupReportTest::shouldTellWhyAndExitWithAFailureOnceClosed_data()
{
    // The kind travels as an int, which QTest can store without a meta-type declaration, and is
    // cast back for the call.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("saying");
    QTest::newRow("port in use") << int(Kind::PortInUse) << QStringLiteral("already in use");
    QTest::newRow("permission") << int(Kind::PermissionDenied) << QStringLiteral("sudo setcap cap_net_bind_service=+ep ");
    QTest::newRow("other bind error") << int(Kind::BindFailed) << QStringLiteral("could not be opened");
}

void StartupReportTest::shouldTellWhyAndExitWithAFailureOnceClosed()
{
    QFETCH(int, kind);
    QFETCH(QString, saying);

    QString shown;
    bool closed = false;
    // The error window waits for the user; close it the way a user would.
    QTimer::singleShot(0, this, [&] {
        QVERIFY(Eventually([&] { return QApplication::activeModalWidget(); }));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        shown = box->text();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        closed = true;
    });
    std::ostringstream log;
    const int status = ReportStartupFailure(StartupError{Kind(kind), {}}, log);

    // A QVERIFY that fails in the timer leaves only the lambda, so this shows that it ran to its
    // end.
    QVERIFY(closed);
    QVERIFY(status != 0);
    QVERIFY2(shown.contains(saying), qPrintable(shown));
    // The log must carry the same words as the box; trimmed() sets aside whitespace around them.
    QCOMPARE(QString::fromStdString(log.str()).trimmed(), shown);
}

void StartupReportTest::shouldSpeakArabicRightToLeftToAnArabicUser()
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    QString shown;
    QString button;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QTimer::singleShot(0, this, [&] {
        QVERIFY(Eventually([&] { return QApplication::activeModalWidget(); }));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        shown = box->text();
        button = box->button(QMessageBox::Ok)->text();
        direction = box->layoutDirection();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    std::ostringstream log;
    const int status = ReportStartupFailure(StartupError{Kind::PermissionDenied, {}}, log);
    // Put back before the first check, since a failing check returns at once and would leave
    // Arabic as the default locale for later tests.
    QLocale::setDefault(before);

    QVERIFY(status != 0);
    QVERIFY2(shown.startsWith(QStringLiteral("لا يمكن تشغيل subnetchat: لا يُسمح لهذا المستخدم باستعمال منفذ UDP رقم 25.")),
             qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("\nsudo setcap cap_net_bind_service=+ep ")), qPrintable(shown));
    QCOMPARE(QString::fromStdString(log.str()).trimmed(), shown);
    QCOMPARE(direction, Qt::RightToLeft);
    QCOMPARE(button, QStringLiteral("حسنًا")); // Qt's own word, from its translations
}

QTEST_MAIN(StartupReportTest)
#include "startup_report_test.moc"
