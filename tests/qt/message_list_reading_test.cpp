// The message list as users read it: rows copied by keys and by the context menu, as
// they are shown, and a long row read sideways by keys and by the wheel, with real key,
// mouse and wheel events. Nothing of it selects a row or moves the view by itself.

#include "tests/support/eventually.h"
#include "tests/qt/loaded_chat_window.h"
#include "tests/support/fake_endpoint.h"
#include "window/qt/chat_window.h"
#include "window/qt/message_list.h"
#include "window/texts.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

using subnetchat::Language;
using subnetchat::Say;
using subnetchat::TextId;
using subnetchat::linux_qt::ChatWindow;
using subnetchat::linux_qt::MessageList;
using subnetchat::testing::Eventually;
using subnetchat::testing::FakeEndpoint;
using subnetchat::testing::LoadedChatWindow;

namespace {

// 421 characters, far wider than the list. The closing word marks the true end, so a text cut
// short is noticed.
const std::string Long = [] {
    std::string line = "hostb : ";
    for (int i = 0; i < 60; ++i)
        line += "word" + std::to_string(i) + " ";
    return line + "end";
}();

// A click on a row, where its text starts.
void clickRow(MessageList* list, int row, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton)
{
    // Just the height is taken from the row's place. The middle of a long row may lie outside the
    // viewport, so the click goes 10 pixels from the left edge.
    const QRect place = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), button, modifiers, QPoint(10, place.center().y()));
}

} // namespace

class MessageListReadingTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldCopyTheSelectedRowsAsShown_data();
    void shouldCopyTheSelectedRowsAsShown();
    void shouldKeepTheClipboardWhenNothingIsSelected();
    void shouldOfferCopyAndSelectAllInAContextMenu_data();
    void shouldOfferCopyAndSelectAllInAContextMenu();
    void shouldNameTheMenuInTheUsersLanguage();

    void shouldReadALongRowSidewaysByKeys_data();
    void shouldReadALongRowSidewaysByKeys();
    void shouldScrollSidewaysWithShiftAndTheWheelOrATilt_data();
    void shouldScrollSidewaysWithShiftAndTheWheelOrATilt();

private:
    void arrive(const std::vector<std::string>& lines);
    // Looked up by name each time, so it gives null before a menu is opened and again once it has
    // been deleted.
    [[nodiscard]] QMenu* menu() const { return list->findChild<QMenu*>(QStringLiteral("messageListMenu")); }

    // Owned by the window, as the list is: both pointers dangle once the form is reset, until the
    // next init sets them again.
    FakeEndpoint* receiveEndpoint = nullptr;
    std::unique_ptr<ChatWindow> form;
    MessageList* list = nullptr;
};

void MessageListReadingTest::init()
{
    form = LoadedChatWindow(receiveEndpoint);
    QVERIFY(form);
    form->show();
    // Key presses and focus need an active window, not just a visible one.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    list = form->messageList();
    // A known text, so that a test can tell a clipboard left alone from one that was written.
    QGuiApplication::clipboard()->setText(QStringLiteral("held before"));
}

void MessageListReadingTest::cleanup()
{
    // A test that failed halfway can leave its menu open; it is closed while its parent list still
    // exists.
    if (QMenu* open = menu())
        open->close();
    form.reset();
}

// Waits until the row count equals the number of lines given, so it suits an empty list and one
// call per test. A failed wait leaves this helper but not the test that called it.
void MessageListReadingTest::arrive(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        receiveEndpoint->Arrive(line, "10.77.0.20");
    QVERIFY(Eventually([&] { return list->model()->rowCount() == int(lines.size()); }));
    list->setFocus();
}

void MessageListReadingTest::shouldCopyTheSelectedRowsAsShown_data()
{
    QTest::addColumn<std::vector<std::string>>("lines");
    // With {0, -2} row 0 is clicked and then row 2 with Shift; with {2, 1000} row 2 is clicked and
    // then row 0 with Ctrl. Row 0 cannot be given with Shift, as it has no negative.
    QTest::addColumn<QList<int>>("clicked"); // rows, a negative one with Shift, from 1000 with Ctrl
    QTest::addColumn<int>("copyKey");
    QTest::addColumn<QString>("copied");
    const std::vector<std::string> three = {"hostb : one", "hostc : 10.77.0.30", "hostb : three"};
    const int ctrlC = (Qt::CTRL | Qt::Key_C).toCombined();
    const int ctrlInsert = (Qt::CTRL | Qt::Key_Insert).toCombined();
    QTest::newRow("one row, Ctrl+C") << three << QList<int>{1} << ctrlC << QStringLiteral("hostc : 10.77.0.30");
    QTest::newRow("one row, Ctrl+Insert") << three << QList<int>{1} << ctrlInsert
                                          << QStringLiteral("hostc : 10.77.0.30");
    QTest::newRow("a run, by Shift+click") << three << QList<int>{0, -2} << ctrlC
                                           << QStringLiteral("hostb : one\nhostc : 10.77.0.30\nhostb : three");
    // Row 2 is picked before row 0, yet row 0 is copied first.
    QTest::newRow("picked by Ctrl+click, in the list's order") << three << QList<int>{2, 1000} << ctrlC
                                                               << QStringLiteral("hostb : one\nhostb : three");
    // The length of 12 keeps what follows the NUL. Copied text carries the visible marks, so the
    // escape sequence reaches the clipboard as U+241B and plain letters.
    QTest::newRow("control characters as their marks")
        << std::vector<std::string>{std::string("a\tb\0c\x1b[2Jd\ne", 12)} << QList<int>{0} << ctrlC
        << QStringLiteral(u"a\u2409b\u2400c\u241b[2Jd\u240ae");
    // مرحبا in Windows-1256, listed and copied as Unicode Arabic.
    QTest::newRow("Arabic of an older peer")
        << std::vector<std::string>{"hostb : \xe3\xd1\xcd\xc8\xc7"} << QList<int>{0} << ctrlC
        << QStringLiteral(u"hostb : \u0645\u0631\u062d\u0628\u0627");
    QTest::newRow("a long row whole") << std::vector<std::string>{Long} << QList<int>{0} << ctrlC
                                      << QString::fromStdString(Long);
}

void MessageListReadingTest::shouldCopyTheSelectedRowsAsShown()
{
    QFETCH(std::vector<std::string>, lines);
    QFETCH(QList<int>, clicked);
    QFETCH(int, copyKey);
    QFETCH(QString, copied);
    arrive(lines);
    for (const int row : clicked) {
        if (row < 0)
            clickRow(list, -row, Qt::ShiftModifier);
        else if (row >= 1000)
            clickRow(list, row - 1000, Qt::ControlModifier);
        else
            clickRow(list, row);
    }
    // Key and modifiers travel as one number in the data and are split again here.
    const QKeyCombination key = QKeyCombination::fromCombined(copyKey);
    QTest::keyClick(list, key.key(), key.keyboardModifiers());
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

// Arrivals alone select nothing, so the copy key has nothing to copy and must leave the earlier
// text in place and not empty the clipboard.
void MessageListReadingTest::shouldKeepTheClipboardWhenNothingIsSelected()
{
    arrive({"hostb : one", "hostb : two"});
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("held before"));
    QVERIFY(!list->selectionModel()->hasSelection());
}

// The menu is opened by mouse and by both keyboard ways, as each must act on the same row. C and A
// are the letters marked in "&Copy" and "Select &All".
void MessageListReadingTest::shouldOfferCopyAndSelectAllInAContextMenu_data()
{
    QTest::addColumn<QString>("opened"); // how the menu is asked for
    QTest::addColumn<int>("chosen");     // the key pressed in it: its items' accelerators
    QTest::addColumn<QString>("copied");
    const QString second = QStringLiteral("hostc : two");
    const QString all = QStringLiteral("hostb : one\nhostc : two\nhostb : three");
    QTest::newRow("right-click, Copy") << QStringLiteral("right-click") << int(Qt::Key_C) << second;
    QTest::newRow("Shift+F10, Copy") << QStringLiteral("Shift+F10") << int(Qt::Key_C) << second;
    QTest::newRow("Menu key, Copy") << QStringLiteral("Menu") << int(Qt::Key_C) << second;
    QTest::newRow("right-click, Select all") << QStringLiteral("right-click") << int(Qt::Key_A) << all;
    QTest::newRow("Menu key, Select all") << QStringLiteral("Menu") << int(Qt::Key_A) << all;
}

void MessageListReadingTest::shouldOfferCopyAndSelectAllInAContextMenu()
{
    QFETCH(QString, opened);
    QFETCH(int, chosen);
    QFETCH(QString, copied);
    arrive({"hostb : one", "hostc : two", "hostb : three"});
    if (opened == QStringLiteral("right-click")) {
        // It selects the row it is on, as the menu is for it; then the window system asks
        // for the menu, as X11 does on the press (the offscreen platform does not).
        clickRow(list, 1, {}, Qt::RightButton);
        const QPoint at(10, list->visualRect(list->model()->index(1, 0)).center().y());
        QContextMenuEvent asked(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &asked);
    } else {
        // A menu asked for by key has no pointer position, so the row is chosen first by a click.
        clickRow(list, 1);
        QTest::keyClick(list, opened == QStringLiteral("Menu") ? Qt::Key_Menu : Qt::Key_F10,
                        opened == QStringLiteral("Menu") ? Qt::NoModifier : Qt::ShiftModifier);
    }
    // The key press or event above has to return while the menu is open; a menu that ran its own
    // event loop would hold the test there.
    QVERIFY(Eventually([&] { return menu() && menu()->isVisible(); }));
    const QList<QAction*> items = menu()->actions();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0]->text(), QStringLiteral("&Copy"));
    QCOMPARE(items[1]->text(), QStringLiteral("Select &All"));
    QVERIFY(items[0]->isEnabled());
    QVERIFY(items[1]->isEnabled());
    // The menu sits at the row it is for.
    const QRect row = list->visualRect(list->model()->index(1, 0));
    // A menu's position is in screen coordinates, and the row's in the viewport's.
    const QPoint corner = list->viewport()->mapFromGlobal(menu()->pos());
    // QRect::bottom() is the last pixel inside, so + 1 also allows a menu that starts right below
    // the row: one from 20 to 39 allows 20 to 40.
    QVERIFY2(corner.y() >= row.top() && corner.y() <= row.bottom() + 1,
             qPrintable(QStringLiteral("menu at %1").arg(corner.y())));

    QTest::keyClick(menu(), Qt::Key(chosen));
    // Closing is not enough: the menu must be deleted too, or each opening would leave another one
    // under the list.
    QVERIFY(Eventually([&] { return !menu(); }));
    // Selecting all does not copy by itself, so the copy key follows to show what was selected.
    if (chosen == Qt::Key_A)
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    // Selecting every row must not scroll the list.
    QCOMPARE(list->verticalScrollBar()->value(), 0);
}

// Uses a list of its own, as the language is given when the list is made. No row is clicked, so
// this also covers a menu opened with nothing selected.
void MessageListReadingTest::shouldNameTheMenuInTheUsersLanguage()
{
    MessageList arabic(nullptr, Language::Arabic);
    arabic.AddItem("hostb : one");
    arabic.show();
    QVERIFY(QTest::qWaitForWindowExposed(&arabic));
    QVERIFY(Eventually([&] { return arabic.model()->rowCount() == 1; }));
    arabic.setFocus();
    QTest::keyClick(&arabic, Qt::Key_Menu);
    auto* opened = arabic.findChild<QMenu*>(QStringLiteral("messageListMenu"));
    QVERIFY(opened);
    QCOMPARE(opened->actions()[0]->text(), QString::fromStdString(Say(Language::Arabic, TextId::CopyRows)));
    QCOMPARE(opened->actions()[1]->text(), QString::fromStdString(Say(Language::Arabic, TextId::SelectAllRows)));
    QVERIFY2(!opened->actions()[0]->isEnabled(), "nothing selected, nothing to copy");
    // The comparison with Say would also pass if Say gave the English words for Arabic; this rules
    // that out.
    QVERIFY(opened->actions()[0]->text() != QStringLiteral("&Copy"));
    QCOMPARE(opened->layoutDirection(), Qt::RightToLeft);
    opened->close();
}

// The three columns add up to one expected position: the far end or 0, plus steps, plus pages.
// "End, Left" is the end less one character, while "Left at the start" and "End, Right" stay where
// they are because the bar stops at its limits.
void MessageListReadingTest::shouldReadALongRowSidewaysByKeys_data()
{
    // Where the list shows the rows from, in steps (a character), pages or at the end.
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("atEnd");
    const int ctrlRight = (Qt::CTRL | Qt::Key_Right).toCombined();
    const int ctrlLeft = (Qt::CTRL | Qt::Key_Left).toCombined();
    QTest::newRow("Right") << QList<int>{Qt::Key_Right} << 1 << 0 << false;
    QTest::newRow("Right, Right, Right") << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right} << 3 << 0 << false;
    QTest::newRow("Right, Left") << QList<int>{Qt::Key_Right, Qt::Key_Left} << 0 << 0 << false;
    QTest::newRow("Left at the start") << QList<int>{Qt::Key_Left} << 0 << 0 << false;
    QTest::newRow("Ctrl+Right") << QList<int>{ctrlRight} << 0 << 1 << false;
    QTest::newRow("Ctrl+Right, Ctrl+Left") << QList<int>{ctrlRight, ctrlLeft} << 0 << 0 << false;
    QTest::newRow("End") << QList<int>{Qt::Key_End} << 0 << 0 << true;
    QTest::newRow("Shift+End") << QList<int>{(Qt::SHIFT | Qt::Key_End).toCombined()} << 0 << 0 << true;
    QTest::newRow("End, Right") << QList<int>{Qt::Key_End, Qt::Key_Right} << 0 << 0 << true;
    QTest::newRow("End, Left") << QList<int>{Qt::Key_End, Qt::Key_Left} << -1 << 0 << true;
    QTest::newRow("End, Home") << QList<int>{Qt::Key_End, Qt::Key_Home} << 0 << 0 << false;
}

// Sideways keys must move the view and nothing else, so the current row, the selection and the
// vertical position are checked along with the bar. A later arrival must not disturb the place
// being read either.
void MessageListReadingTest::shouldReadALongRowSidewaysByKeys()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, steps);
    QFETCH(int, pages);
    QFETCH(bool, atEnd);
    arrive({"hostb : hi", Long, "hostb : ok"});
    clickRow(list, 1);
    const QScrollBar* sideways = list->horizontalScrollBar();
    // Room for more than two pages, so that a page to the right is not cut short by the end and
    // the expected sum holds.
    QVERIFY2(sideways->maximum() > 2 * sideways->pageStep(), "the long row is wider than the list");
    // A step is a character of the list's font.
    QCOMPARE(sideways->singleStep(), list->fontMetrics().averageCharWidth());
    for (const int key : keys) {
        const QKeyCombination combination = QKeyCombination::fromCombined(key);
        QTest::keyClick(list, combination.key(), combination.keyboardModifiers());
    }
    // For "Ctrl+Right" this is 0 + 0 + one page; for "End, Left" it is the maximum less one step.
    const int expected =
        (atEnd ? sideways->maximum() : 0) + steps * sideways->singleStep() + pages * sideways->pageStep();
    QCOMPARE(sideways->value(), expected);
    QCOMPARE(list->currentIndex().row(), 1);
    QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(list->verticalScrollBar()->value(), 0);
    if (atEnd && steps == 0) {
        // The row's end is in view.
        const QRect row = list->visualRect(list->model()->index(1, 0));
        // The row's left edge goes negative as the view scrolls, so adding the text's width gives
        // its end within the viewport: -600 and a width of 980 end at 380.
        const int textEnd = row.left() + list->fontMetrics().horizontalAdvance(QString::fromStdString(Long));
        QVERIFY2(textEnd <= list->viewport()->width(), qPrintable(QStringLiteral("ends at %1").arg(textEnd)));
    }

    // Arrivals then move nothing.
    const int shown = sideways->value();
    // A row of 408 characters, long enough that it may change the bar's range; the position must
    // stay even so.
    receiveEndpoint->Arrive("hostb : " + std::string(400, 'x'), "10.77.0.20");
    QVERIFY(Eventually([&] { return list->model()->rowCount() == 4; }));
    QCOMPARE(sideways->value(), shown);
    QCOMPARE(list->currentIndex().row(), 1);
    QCOMPARE(list->verticalScrollBar()->value(), 0);
}

// Angles are in eighths of a degree, and 120 is one notch of a common wheel. A negative x turns
// towards the right and a negative y downwards.
void MessageListReadingTest::shouldScrollSidewaysWithShiftAndTheWheelOrATilt_data()
{
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<int>("notches"); // to the right
    QTest::newRow("Shift, the wheel down") << QPoint(0, -120) << true << 1;
    QTest::newRow("Shift, the wheel up at the start") << QPoint(0, 120) << true << 0;
    QTest::newRow("a tilt to the right") << QPoint(-120, 0) << false << 1;
    // Shift turns the vertical wheel sideways but must not cancel a movement that is sideways
    // already.
    QTest::newRow("a tilt to the right, Shift held") << QPoint(-120, 0) << true << 1;
    QTest::newRow("the wheel down alone scrolls rows, not sideways") << QPoint(0, -120) << false << 0;
}

void MessageListReadingTest::shouldScrollSidewaysWithShiftAndTheWheelOrATilt()
{
    QFETCH(QPoint, angle);
    QFETCH(bool, shift);
    QFETCH(int, notches);
    arrive({"hostb : hi", Long, "hostb : ok"});
    const QPoint at = list->viewport()->rect().center();
    // Sent to the viewport, which is where a scroll area gets its wheel events.
    QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), angle, Qt::NoButton,
                      shift ? Qt::ShiftModifier : Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &wheel);
    const QScrollBar* sideways = list->horizontalScrollBar();
    // One notch moves as many characters as the system's setting has lines: with a setting of 3,
    // three single steps. With 0 notches the bar must not have moved.
    QCOMPARE(sideways->value(), notches * QApplication::wheelScrollLines() * sideways->singleStep());
    QVERIFY(!list->selectionModel()->hasSelection());
}

QTEST_MAIN(MessageListReadingTest)
#include "message_list_reading_test.moc"
