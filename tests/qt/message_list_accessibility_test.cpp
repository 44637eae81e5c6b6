// The message list with accessibility on: its rows read as assistive technology reads
// them, and however many arrive and are told of, only a bounded number of row objects
// is kept, each still saying its own row's text as rows come and go before it.

#include "tests/support/eventually.h"
#include "window/qt/message_list.h"
#include "window/qt/message_list_accessible.h"

#include <QAccessible>
#include <QTest>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <private/qguiapplication_p.h>

#include <string>
#include <utility>
#include <vector>

using subnetchat::linux_qt::MessageList;
using subnetchat::linux_qt::MessageListAccessible;
using subnetchat::testing::Eventually;

namespace {

int created = 0;

void Heard(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::ObjectCreated)
        ++created;
}

QString Line(int i)
{
    return QStringLiteral("hostb : line %1").arg(i);
}

} // namespace

class MessageListAccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void shouldKeepFewRowObjectsHoweverManyRowsAreToldOf();
    void shouldReadRowsAndFollowTheCurrentAndTheChosen();

private:
    void Add(int from, int to);
    [[nodiscard]] MessageListAccessible* Accessible() const;

    std::unique_ptr<MessageList> list;
};

void MessageListAccessibilityTest::initTestCase()
{
    // As when a screen reader runs; the offscreen platform has no bridge to turn it on.
    QAccessible::installUpdateHandler(&Heard);
    QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(platform);
    platform->setActive(true);
    QVERIFY(QAccessible::isActive());
}

void MessageListAccessibilityTest::init()
{
    created = 0;
    list = std::make_unique<MessageList>();
    list->resize(265, 145);
    list->show();
    QVERIFY(QTest::qWaitForWindowExposed(list.get()));
}

void MessageListAccessibilityTest::cleanup()
{
    list.reset();
}

void MessageListAccessibilityTest::Add(int from, int to)
{
    for (int i = from; i < to; ++i)
        list->AddItem(Line(i).toStdString());
    Eventually([&] { return list->model()->rowCount() == to; });
    QCOMPARE(list->model()->rowCount(), to);
}

MessageListAccessible* MessageListAccessibilityTest::Accessible() const
{
    return dynamic_cast<MessageListAccessible*>(QAccessible::queryAccessibleInterface(list.get()));
}

void MessageListAccessibilityTest::shouldKeepFewRowObjectsHoweverManyRowsAreToldOf()
{
    MessageListAccessible* accessible = Accessible();
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::List);
    constexpr int Rows = 5000;
    for (int at = 0; at < Rows; at += 100) {
        Add(at, at + 100); // an insertion of 100, the last 64 told of one by one
        QVERIFY(accessible->rowsKept() <= MessageListAccessible::RowsKept);
    }
    QVERIFY(created >= Rows / 100 * 64);
    QCOMPARE(accessible->childCount(), Rows);

    // A row long forgotten is made again when asked for, and says its own text.
    QAccessibleInterface* first = accessible->child(0);
    QVERIFY(first);
    QCOMPARE(first->text(QAccessible::Name), Line(0));
    QCOMPARE(first->role(), QAccessible::ListItem);
    QCOMPARE(accessible->indexOfChild(first), 0);
    QCOMPARE(first->parent(), accessible);
    QCOMPARE(accessible->child(0), first); // kept while in use
    QCOMPARE(accessible->child(Rows - 1)->text(QAccessible::Name), Line(Rows - 1));
    QVERIFY(!accessible->child(Rows));
    QVERIFY(!accessible->child(-1));

    // Rows kept move with an insertion before them.
    QAccessibleTableModelChangeEvent before(list.get(), QAccessibleTableModelChangeEvent::RowsInserted);
    QAccessibleInterface* last = accessible->child(Rows - 1);
    before.setFirstRow(10);
    before.setLastRow(14);
    accessible->modelChange(&before);
    QCOMPARE(accessible->indexOfChild(accessible->child(0)), 0);
    QCOMPARE(last->tableCellInterface()->rowIndex(), Rows - 1 + 5);
    QAccessibleTableModelChangeEvent gone(list.get(), QAccessibleTableModelChangeEvent::RowsRemoved);
    gone.setFirstRow(10);
    gone.setLastRow(14);
    accessible->modelChange(&gone);
    QCOMPARE(last->tableCellInterface()->rowIndex(), Rows - 1);
    QCOMPARE(accessible->child(Rows - 1), last);

    // A trim's runs, told from the last to the first, each numbered as before any went.
    QAccessibleInterface* kept = accessible->child(200);
    for (const auto& [from, to] : {std::pair{150, 159}, std::pair{100, 100}, std::pair{0, 4}}) {
        QAccessibleTableModelChangeEvent run(list.get(), QAccessibleTableModelChangeEvent::RowsRemoved);
        run.setFirstRow(from);
        run.setLastRow(to);
        accessible->modelChange(&run);
    }
    QCOMPARE(kept->tableCellInterface()->rowIndex(), 200 - 16);
    QCOMPARE(accessible->child(200 - 16), kept);
    QCOMPARE(last->tableCellInterface()->rowIndex(), Rows - 1 - 16);
}

void MessageListAccessibilityTest::shouldReadRowsAndFollowTheCurrentAndTheChosen()
{
    Add(0, 50);
    MessageListAccessible* accessible = Accessible();
    QVERIFY(accessible);
    QVERIFY(!accessible->focusChild());
    list->setFocus();
    list->setCurrentIndex(list->model()->index(49, 0));
    list->scrollToBottom();
    QAccessibleInterface* current = accessible->focusChild();
    QVERIFY(current);
    QCOMPARE(current->text(QAccessible::Name), Line(49));
    QVERIFY(current->state().focused);
    QVERIFY(current->state().selected);
    QVERIFY(!current->state().invisible);
    QCOMPARE(accessible->selectedRows(), QList<int>{49});
    QVERIFY(accessible->isRowSelected(49));
    QVERIFY(accessible->child(0)->state().invisible); // scrolled away
    // The row found at the point of its middle.
    const QPoint middle = current->rect().center();
    QCOMPARE(accessible->childAt(middle.x(), middle.y()), current);
    QVERIFY(accessible->selectRow(3));
    QCOMPARE(accessible->selectedRows(), (QList<int>{3, 49})); // added to the chosen, as in Qt's lists
    QVERIFY(accessible->child(3)->tableCellInterface()->isSelected());
}

QTEST_MAIN(MessageListAccessibilityTest)
#include "message_list_accessibility_test.moc"
