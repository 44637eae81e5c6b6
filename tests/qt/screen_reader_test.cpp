// What screen readers are told, with accessibility on as when one runs: others' lines as
// a notification that draws nothing (or Qt's announcement where it has them), and the
// list, entered with Tab, naming a row.

#include "tests/support/eventually.h"
#include "tests/qt/loaded_chat_window.h"
#include "tests/support/fake_endpoint.h"
#include "window/arrival_announcements.h"
#include "window/qt/chat_window.h"
#include "window/qt/message_list.h"
#include "window/qt/screen_reader_notice.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <private/qguiapplication_p.h>

#include <vector>

using subnetchat::ArrivalAnnouncements;
using subnetchat::linux_qt::ChatWindow;
using subnetchat::linux_qt::MessageList;
using subnetchat::linux_qt::ScreenReaderNotice;
using subnetchat::testing::Eventually;
using subnetchat::testing::FakeEndpoint;
using subnetchat::testing::LoadedChatWindow;

namespace {

// An event as a screen reader gets it.
struct Heard {
    QAccessible::Event type;
    QObject* object;
    int child;
    QAccessible::Role role; // of the object, or of its child
    QString text;           // its name, a notification's label, or what an announcement says
};

std::vector<Heard> heard;

void Hear(QAccessibleEvent* event)
{
    Heard h{event->type(), event->object(), event->child(), QAccessible::NoRole, {}};
    if (QAccessibleInterface* about = event->accessibleInterface()) {
        h.role = about->role();
        h.text = about->text(QAccessible::Name);
        if (h.role == QAccessible::Notification && about->childCount() == 1
            && about->child(0)->role() == QAccessible::StaticText) {
            QCOMPARE(h.text, QString()); // said once, from the label
            h.text = about->child(0)->text(QAccessible::Name);
        }
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (event->type() == QAccessible::Announcement)
        h.text = static_cast<QAccessibleAnnouncementEvent*>(event)->message();
#endif
    heard.push_back(h);
}

// What was said by notification and by announcement, in order.
QStringList Said()
{
    QStringList said;
    for (const Heard& h : heard) {
        const bool notification = h.type == QAccessible::ObjectShow && h.role == QAccessible::Notification;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        const bool announcement = h.type == QAccessible::Announcement;
#else
        const bool announcement = false;
#endif
        if (notification || announcement)
            said << h.text;
    }
    return said;
}

// The rows of `list` told as focused, in order; -1 for the list itself.
QList<int> FocusTold(const MessageList* list)
{
    QList<int> rows;
    for (const Heard& h : heard) {
        if (h.type == QAccessible::Focus && h.object == list)
            rows << h.child;
    }
    return rows;
}

} // namespace

class ScreenReaderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void shouldShowANamedNotificationThatDrawsNothingAndTakesNoFocus();
    void shouldShowItAgainForATextThatComesWhileItIsShown();
    void shouldTellOfOthersLinesTheFirstAtOnceThenHowManyCame();
    void shouldNameTheNewestRowWhenTabbedIntoTheList();
    void shouldNameTheRowChosenBeforeWhenTabbedIntoTheListAgain();
    void shouldNotChooseARowAsLinesArrive();

private:
    void Arrive(int lines);
    void TabToTheList();

    std::unique_ptr<ChatWindow> form;
    FakeEndpoint* receiveEndpoint = nullptr;
    int arrived = 0;
};

void ScreenReaderTest::initTestCase()
{
    // As when a screen reader runs; the offscreen platform has no bridge to turn it on.
    QAccessible::installUpdateHandler(&Hear);
    QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(platform);
    platform->setActive(true);
    QVERIFY(QAccessible::isActive());
}

void ScreenReaderTest::init()
{
    form = LoadedChatWindow(receiveEndpoint);
    QVERIFY(form);
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QVERIFY(form->inputBox()->hasFocus());
    arrived = 0;
    heard.clear();
}

void ScreenReaderTest::cleanup()
{
    form.reset();
}

void ScreenReaderTest::Arrive(int lines)
{
    MessageList* list = form->messageList();
    const int before = list->model()->rowCount();
    for (int i = 0; i < lines; ++i)
        receiveEndpoint->Arrive("hostb : line " + std::to_string(arrived++), "10.77.0.20");
    QVERIFY(Eventually([&] { return list->model()->rowCount() == before + lines; }));
}

void ScreenReaderTest::TabToTheList()
{
    // The input box, Send, the list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(form->sendButton()->hasFocus());
    QTest::keyClick(form->sendButton(), Qt::Key_Tab);
    QVERIFY(form->messageList()->hasFocus());
}

void ScreenReaderTest::shouldShowANamedNotificationThatDrawsNothingAndTakesNoFocus()
{
    QLineEdit* box = form->inputBox();
    ScreenReaderNotice notice(*box, ScreenReaderNotice::Way::Notification);
    const QImage before = form->grab().toImage();
    notice.Say(QStringLiteral("hostb : hello"));

    QCOMPARE(Said(), QStringList{QStringLiteral("hostb : hello")});
    QWidget* notification = notice.Notification();
    QVERIFY(notification);
    QCOMPARE(notification->parentWidget(), form.get());
    QCOMPARE(notification->size(), QSize(1, 1));
    QVERIFY(notification->isVisible());
    QCOMPARE(notification->focusPolicy(), Qt::NoFocus);
    QVERIFY(box->hasFocus());
    QCOMPARE(form->grab().toImage(), before);
    // Out of the way again soon, where nothing can reach it.
    QVERIFY(Eventually([&] { return !notification->isVisible(); }, ScreenReaderNotice::ShownFor * 2));
    QCOMPARE(form->grab().toImage(), before);
    QVERIFY(box->hasFocus());
}

void ScreenReaderTest::shouldShowItAgainForATextThatComesWhileItIsShown()
{
    ScreenReaderNotice notice(*form->inputBox(), ScreenReaderNotice::Way::Notification);
    notice.Say(QStringLiteral("first"));
    QVERIFY(notice.Notification()->isVisible());
    notice.Say(QStringLiteral("second"));
    QCOMPARE(Said(), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    const auto hidden = std::count_if(heard.begin(), heard.end(), [&](const Heard& h) {
        return h.type == QAccessible::ObjectHide && h.object == notice.Notification();
    });
    QCOMPARE(hidden, 1); // between the two showings
}

void ScreenReaderTest::shouldTellOfOthersLinesTheFirstAtOnceThenHowManyCame()
{
    // By the way this Qt has: announcements, or the notification before Qt 6.8.
    Arrive(1);
    QCOMPARE(Said(), QStringList{QStringLiteral("hostb : line 0")});
    Arrive(4);
    QCOMPARE(Said().size(), 1); // the others wait for the gap
    QVERIFY(Eventually([&] { return Said().size() == 2; }, ArrivalAnnouncements::Gap * 2));
    QCOMPARE(Said().last(), QStringLiteral("4 new lines"));
    QVERIFY(form->inputBox()->hasFocus());
    if (!ScreenReaderNotice::QtAnnounces()) {
        const auto* notification = form->findChild<QWidget*>(QStringLiteral("screenReaderNotice"));
        QVERIFY(notification);
        QCOMPARE(QAccessible::queryAccessibleInterface(const_cast<QWidget*>(notification))->role(),
                 QAccessible::Notification);
    }
}

void ScreenReaderTest::shouldNameTheNewestRowWhenTabbedIntoTheList()
{
    Arrive(3);
    MessageList* list = form->messageList();
    heard.clear();
    TabToTheList();
    QCOMPARE(list->currentIndex().row(), 2);
    QVERIFY(list->selectionModel()->selectedIndexes().isEmpty());
    // The list, then its row: told before the list, a row would go unread.
    QVERIFY(Eventually([&] { return FocusTold(list) == (QList<int>{-1, 2}); }));

    QTest::keyClick(list, Qt::Key_Down); // nothing after the newest
    QCOMPARE(list->currentIndex().row(), 2);
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(list->currentIndex().row(), 1);
    QCOMPARE(FocusTold(list).last(), 1);
    QTest::keyClick(list, Qt::Key_Home, Qt::ControlModifier); // the first row
    QCOMPARE(list->currentIndex().row(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 1);
    QCOMPARE(FocusTold(list).last(), 1);
}

void ScreenReaderTest::shouldNameTheRowChosenBeforeWhenTabbedIntoTheListAgain()
{
    Arrive(4);
    MessageList* list = form->messageList();
    TabToTheList();
    QTest::keyClick(list, Qt::Key_Home, Qt::ControlModifier); // the first row
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_Tab);
    QVERIFY(form->inputBox()->hasFocus());
    heard.clear();
    TabToTheList();
    QCOMPARE(list->currentIndex().row(), 1);
    QVERIFY(Eventually([&] { return FocusTold(list) == (QList<int>{-1, 1}); }));
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 2);
}

void ScreenReaderTest::shouldNotChooseARowAsLinesArrive()
{
    MessageList* list = form->messageList();
    Arrive(2);
    QVERIFY(!list->currentIndex().isValid());
    TabToTheList();
    QCOMPARE(list->currentIndex().row(), 1);
    Arrive(3); // while the focus is in the list
    QCOMPARE(list->currentIndex().row(), 1);
    QVERIFY(list->selectionModel()->selectedIndexes().isEmpty());
    QVERIFY(list->hasFocus());
}

QTEST_MAIN(ScreenReaderTest)
#include "screen_reader_test.moc"
