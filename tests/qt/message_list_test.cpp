// A million arrivals in the real window, then Ctrl+End, Ctrl+Home and Page keys on the list: the
// list still scrolls to its last item and back, and shows the row it says it shows.

#include "tests/support/eventually.h"
#include "tests/qt/loaded_chat_window.h"
#include "tests/support/fake_endpoint.h"
#include "window/qt/chat_window.h"
#include "window/qt/message_list.h"

#include <QScrollBar>
#include <QTest>

using subnetchat::linux_qt::ChatWindow;
using subnetchat::linux_qt::MessageList;
using subnetchat::testing::Eventually;
using subnetchat::testing::FakeEndpoint;
using subnetchat::testing::LoadedChatWindow;

namespace {

constexpr int Items = 1000000;

std::string Line(int i)
{
    return "hostb : line " + std::to_string(i);
}

} // namespace

class MessageListTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void shouldScrollToTheEndAndBackWithTheKeys_data();
    void shouldScrollToTheEndAndBackWithTheKeys();
    void shouldListWhatArrivesAfterAMillion();

private:
    // Whether `row` is shown whole, and is the row found at its place.
    [[nodiscard]] bool Shown(int row) const;

    std::unique_ptr<ChatWindow> form;
    FakeEndpoint* receiveEndpoint = nullptr;
    MessageList* list = nullptr;
};

void MessageListTest::initTestCase()
{
    form = LoadedChatWindow(receiveEndpoint);
    QVERIFY(form);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    list = form->messageList();
    // Through the receiver, as datagrams come, with the event loop running now and then.
    for (int i = 0; i < Items; ++i) {
        receiveEndpoint->Arrive(Line(i), "10.77.0.20");
        if (i % 4096 == 0)
            QCoreApplication::processEvents();
    }
    QCOMPARE(list->count(), Items);
    Eventually([&] { return list->model()->rowCount() == Items; });
    QCOMPARE(list->model()->rowCount(), Items);
    list->setFocus();
}

bool MessageListTest::Shown(int row) const
{
    const QModelIndex index = list->model()->index(row, 0);
    const QRect place = list->visualRect(index);
    return !place.isEmpty() && list->viewport()->rect().contains(place) && list->indexAt(place.center()) == index;
}

void MessageListTest::shouldScrollToTheEndAndBackWithTheKeys_data()
{
    // Where the current row must end up: from the first or the last row, so many rows and pages on.
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<bool>("fromEnd");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");
    // The first and last rows are Ctrl+Home and Ctrl+End: Home and End read a row sideways.
    const int home = (Qt::CTRL | Qt::Key_Home).toCombined();
    const int end = (Qt::CTRL | Qt::Key_End).toCombined();
    QTest::newRow("Ctrl+End") << QList<int>{end} << true << 0 << 0;
    QTest::newRow("Ctrl+End, Ctrl+Home") << QList<int>{end, home} << false << 0 << 0;
    QTest::newRow("Ctrl+End, Up") << QList<int>{end, Qt::Key_Up} << true << -1 << 0;
    QTest::newRow("Ctrl+Home, Page Down") << QList<int>{home, Qt::Key_PageDown} << false << 0 << 1;
    QTest::newRow("Ctrl+End, Page Up") << QList<int>{end, Qt::Key_PageUp} << true << 0 << -1;
    QTest::newRow("Ctrl+End, Ctrl+Home, Ctrl+End") << QList<int>{end, home, end} << true << 0 << 0;
}

void MessageListTest::shouldScrollToTheEndAndBackWithTheKeys()
{
    QFETCH(QList<int>, keys);
    QFETCH(bool, fromEnd);
    QFETCH(int, rows);
    QFETCH(int, pages);
    for (const int key : keys) {
        const QKeyCombination combination = QKeyCombination::fromCombined(key);
        QTest::keyClick(list, combination.key(), combination.keyboardModifiers());
    }
    const int page = list->viewport()->height() / list->visualRect(list->model()->index(0, 0)).height();
    const int current = list->currentIndex().row();
    QCOMPARE(current, (fromEnd ? Items - 1 : 0) + rows + pages * page);
    QVERIFY2(Shown(current), "the current row is the visible one");
    QCOMPARE(list->currentIndex().data().toString(), QString::fromStdString(Line(current)));
    if (current == Items - 1) {
        QCOMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
        QVERIFY(!Shown(Items - 1 - page - 1));
    }
    if (current == 0)
        QCOMPARE(list->verticalScrollBar()->value(), 0);
    list->viewport()->repaint(); // and it paints there
}

void MessageListTest::shouldListWhatArrivesAfterAMillion()
{
    QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier);
    receiveEndpoint->Arrive("hostb : one more", "10.77.0.20");
    Eventually([&] { return list->model()->rowCount() == Items + 1; });
    QCOMPARE(list->model()->rowCount(), Items + 1);
    QCOMPARE(list->item(Items), QStringLiteral("hostb : one more"));
    QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(list->currentIndex().row(), Items);
    QVERIFY(Shown(Items));
}

QTEST_MAIN(MessageListTest)
#include "message_list_test.moc"
