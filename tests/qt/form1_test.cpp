/*
 * Drives a real Form1 with keys, clicks and pastes, and checks what reaches two fake endpoints
 * standing in for the network. init() builds a window for each test and data row, gives it both
 * fakes and keeps plain pointers to them. Outgoing datagrams are read from winsock1->sent, and
 * incoming ones are put in through winsock2->Arrive(). Tests set winsock1->interfaces or
 * winsock1->decide to play a changed network or a failing send. Problems appear in a message box
 * that is looked up by object name, often after a wait, because it may come only when the event
 * loop turns.
 */
#include "net/endpoint.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_endpoint.h"
#include "window/form1_layout.h"
#include "window/qt/form1.h"
#include "window/qt/message_list.h"

#include <QClipboard>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using subnetchat::linux_qt::Form1;
using subnetchat::linux_qt::MessageList;
using subnetchat::SendResult;
using subnetchat::SendStatus;
using subnetchat::testing::Eventually;
using subnetchat::Form1Twips;
using subnetchat::testing::FakeEndpoint;

namespace {

// Where Form1 puts something at Qt's 96 logical pixels an inch.
QRect Pixels(const subnetchat::Rect& twips)
{
    // An inch has 1440 twips, so at 96 pixels an inch 15 twips make one pixel.
    const subnetchat::Rect pixels = subnetchat::ToPixels(twips, 96);
    return {pixels.left, pixels.top, pixels.width, pixels.height};
}

// Types text key by key, as a keyboard would, Arabic included.
void typeInto(QWidget* widget, const QString& text)
{
    // QTest::keyClicks() reduces each character to Latin-1, which would lose Arabic letters. Here
    // the key code is left unknown and the event carries the character itself, one UTF-16 unit at
    // a time.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

class Form1Test : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldStartEmptyWithTheFocusInTheInputBox();
    void shouldPlaceEveryControl_data();
    void shouldPlaceEveryControl();
    void shouldKeepEveryControlInPlaceOnResize_data();
    void shouldKeepEveryControlInPlaceOnResize();
    void shouldTabFromInputToButtonToList();
    void shouldNameEveryControlForScreenReaders();
    void shouldUseASmallFontThatCanShowArabicInTheList();
    void shouldSayWhereSendSendsToAsTheNetworkChanges();

    void shouldSendEveryPeerTheLineAndEmptyTheBox_data();
    void shouldSendEveryPeerTheLineAndEmptyTheBox();
    void shouldSendOneSweepPerEnter();
    void shouldPressTheFocusedSendButtonWithItsKeys_data();
    void shouldPressTheFocusedSendButtonWithItsKeys();
    void shouldKeepALineTooLongForOneDatagram();
    void shouldKeepALineNoPeerCouldTake();
    void shouldGiveBackAQueuedLineThatNoPeerTook();
    void shouldSpeakArabicToAnArabicUserAndKeepTheLayout();
    void shouldKeepALineWhileNotConnectedAndSendItOnceConnected();

    void shouldListArrivalsAtTheEndWithoutScrollingOrSelecting();

    void shouldTurnPastedLineBreaksIntoSpaces_data();
    void shouldTurnPastedLineBreaksIntoSpaces();
    void shouldTakeOrRefuseAPasteWhole_data();
    void shouldTakeOrRefuseAPasteWhole();
    void shouldRefuseAKeyPastTheLimitWithAWord();

private:
    // Gives null when the window has no such box, so waits test the pointer before isVisible().
    // Look it up again after events have run instead of keeping the pointer: the tests expect a
    // box closed with OK to disappear from the window's children.
    [[nodiscard]] QMessageBox* sendProblem() const { return form->findChild<QMessageBox*>(QStringLiteral("sendProblem")); }

    // Both fakes belong to the form once init() has run. These pointers are good only while that
    // form lives, and another init() replaces them.
    FakeEndpoint* winsock1 = nullptr;
    FakeEndpoint* winsock2 = nullptr;
    std::unique_ptr<Form1> form;
};

// Qt Test calls this before each test function and again before each data row, so no row sees
// text, sent datagrams or network settings left by the one before.
void Form1Test::init()
{
    auto sender = std::make_unique<FakeEndpoint>();
    auto receiver = std::make_unique<FakeEndpoint>();
    // Taken before the moves below, which leave sender and receiver null.
    winsock1 = sender.get();
    winsock2 = receiver.get();
    form = std::make_unique<Form1>(std::move(sender), std::move(receiver));
    QVERIFY(!form->Load());
    form->show();
    // Without an active window QApplication::focusWidget() is null, and the tests that compare it
    // with a control would fail.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
}

void Form1Test::cleanup()
{
    form.reset();
}

void Form1Test::shouldStartEmptyWithTheFocusInTheInputBox()
{
    QCOMPARE(form->windowTitle(), QStringLiteral("Form1"));
    QCOMPARE(form->size(), Pixels(Form1Twips.client).size());
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    QVERIFY(form->Text1()->text().isEmpty());
    QCOMPARE(form->text2()->count(), 0);
    QCOMPARE(form->Command1()->text(), QStringLiteral("Send"));
    QCOMPARE(QApplication::focusWidget(), form->Text1());
    QCOMPARE(winsock2->boundPort, 25);
    QVERIFY2(winsock1->sent.empty(), "start-up sends nothing");
}

void Form1Test::shouldPlaceEveryControl_data()
{
    // This is the object name that findChild() searches for, so it has to match the control's name
    // exactly, capitals included.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::newRow("message list") << QStringLiteral("text2") << Pixels(Form1Twips.text2);
    QTest::newRow("input box") << QStringLiteral("Text1") << Pixels(Form1Twips.text1);
    QTest::newRow("Send button") << QStringLiteral("Command1") << Pixels(Form1Twips.command1);
}

void Form1Test::shouldPlaceEveryControl()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    auto* control = form->findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), place);
}

void Form1Test::shouldKeepEveryControlInPlaceOnResize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("larger") << QSize(900, 700);
    QTest::newRow("smaller") << QSize(200, 120);
}

void Form1Test::shouldKeepEveryControlInPlaceOnResize()
{
    QFETCH(QSize, size);
    const QRect list = form->text2()->geometry();
    const QRect input = form->Text1()->geometry();
    const QRect button = form->Command1()->geometry();
    form->resize(size);
    // The result of the wait is not checked here; if the size never comes, the comparison below
    // fails and prints both sizes.
    Eventually([&] { return form->size() == size; });
    QCOMPARE(form->size(), size);
    QCOMPARE(form->text2()->geometry(), list);
    QCOMPARE(form->Text1()->geometry(), input);
    QCOMPARE(form->Command1()->geometry(), button);
}

void Form1Test::shouldTabFromInputToButtonToList()
{
    QCOMPARE(QApplication::focusWidget(), form->Text1());
    // Each Tab goes to whatever has the focus at that moment, so the second one starts from the
    // control the first one reached.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form->Command1());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form->text2());
}

void Form1Test::shouldNameEveryControlForScreenReaders()
{
    const QStringList names{form->text2()->accessibleName(), form->Text1()->accessibleName(),
                            form->Command1()->accessibleName()};
    for (const QString& name : names)
        QVERIFY(!name.isEmpty());
    // A set drops repeats, so a size of 3 means that no two controls share a name.
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 3);
}

void Form1Test::shouldSayWhereSendSendsToAsTheNetworkChanges()
{
    const QString onEth0 = QStringLiteral("Sends to 10.77.0.1 to 10.77.0.254 (eth0)");
    QCOMPARE(form->Command1()->toolTip(), onEth0);
    QCOMPARE(form->Command1()->accessibleDescription(), onEth0);

    // Looked at again just before the tooltip shows, and when the button takes the focus.
    winsock1->interfaces = {subnetchat::testing::Lan({"192.168.5.3"}, "wlan0")};
    QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), form->Command1()->mapToGlobal(QPoint(2, 2)));
    // sendEvent() delivers the event before it returns, so the new tooltip can be compared at
    // once, with no wait for a real hover.
    QApplication::sendEvent(form->Command1(), &hover);
    const QString onWlan0 = QStringLiteral("Sends to 192.168.5.1 to 192.168.5.254 (wlan0)");
    QCOMPARE(form->Command1()->toolTip(), onWlan0);
    QCOMPARE(form->Command1()->accessibleDescription(), onWlan0);

    // There is no hover this time: the Tab that moves the focus to the button is what has to renew
    // the description.
    winsock1->interfaces = {};
    QTest::keyClick(form->Text1(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form->Command1());
    QVERIFY2(form->Command1()->accessibleDescription().startsWith(QStringLiteral("Not connected")),
             qPrintable(form->Command1()->accessibleDescription()));
    QVERIFY(winsock1->sent.empty());
}

void Form1Test::shouldUseASmallFontThatCanShowArabicInTheList()
{
    QCOMPARE(form->text2()->font().pointSizeF(), 8.25);
    const QFontMetrics metrics(form->text2()->font());
    // These are the letters of the Arabic word that the sending and arrival tests use as a line.
    for (const char16_t letter : {u'\u0645', u'\u0631', u'\u062d', u'\u0628', u'\u0627'})
        QVERIFY2(metrics.inFontUcs4(letter), "the list's font has no Arabic letter");
}

void Form1Test::shouldSendEveryPeerTheLineAndEmptyTheBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("click");
    QTest::newRow("Enter") << QStringLiteral("hello") << false;
    QTest::newRow("click on Send") << QStringLiteral("hello") << true;
    // An empty box is sent as well: each peer then gets just the 8 bytes of "hosta : ".
    QTest::newRow("Enter in an empty box") << QString() << false;
    QTest::newRow("Arabic") << QStringLiteral("\u0645\u0631\u062d\u0628\u0627") << true;
}

void Form1Test::shouldSendEveryPeerTheLineAndEmptyTheBox()
{
    QFETCH(QString, typed);
    QFETCH(bool, click);
    typeInto(form->Text1(), typed);
    QCOMPARE(form->Text1()->text(), typed);
    if (click)
        QTest::mouseClick(form->Command1(), Qt::LeftButton);
    else
        QTest::keyClick(form->Text1(), Qt::Key_Return);

    QCOMPARE(winsock1->sent.size(), std::size_t(254));
    const std::string line = "hosta : " + typed.toStdString();
    for (int n = 1; n <= 254; ++n) {
        const auto& sent = winsock1->sent[std::size_t(n - 1)];
        QCOMPARE(sent.host, "10.77.0." + std::to_string(n));
        QCOMPARE(sent.port, 25);
        QCOMPARE(sent.bytes, line);
    }
    QVERIFY(form->Text1()->text().isEmpty());
    QVERIFY(!sendProblem());
    QCOMPARE(QApplication::focusWidget(), form->Text1()); // the next line can be typed at once
}

void Form1Test::shouldSendOneSweepPerEnter()
{
    QTest::keyClicks(form->Text1(), QStringLiteral("one"));
    QTest::keyClick(form->Text1(), Qt::Key_Enter); // the keypad's Enter sends too
    QTest::keyClicks(form->Text1(), QStringLiteral("two"));
    QTest::keyClick(form->Text1(), Qt::Key_Return);
    QCOMPARE(winsock1->sent.size(), std::size_t(508));
    // Two sweeps of 254 make 508. Entry 253 ends the first and entry 254 begins the second, so the
    // two lines do not mix.
    QCOMPARE(winsock1->sent[253].bytes, std::string("hosta : one"));
    QCOMPARE(winsock1->sent[254].bytes, std::string("hosta : two"));
}

void Form1Test::shouldPressTheFocusedSendButtonWithItsKeys_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("Enter") << Qt::Key_Return;
    QTest::newRow("the keypad's Enter") << Qt::Key_Enter;
    QTest::newRow("Space") << Qt::Key_Space;
}

void Form1Test::shouldPressTheFocusedSendButtonWithItsKeys()
{
    QFETCH(Qt::Key, key);
    QTest::keyClicks(form->Text1(), QStringLiteral("by key"));
    QTest::keyClick(form->Text1(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form->Command1());
    // Checked before the key under test, so that the datagrams counted below can come only from
    // that key and not from typing or Tab.
    QVERIFY(winsock1->sent.empty());
    QTest::keyClick(form->Command1(), key);
    // Exactly one sweep: a key that pressed the button twice, or pressed it and also counted as
    // Enter in the box, would give 508.
    QCOMPARE(winsock1->sent.size(), std::size_t(254));
    QCOMPARE(winsock1->sent.back().bytes, std::string("hosta : by key"));
    QVERIFY(form->Text1()->text().isEmpty());
    QCOMPARE(QApplication::focusWidget(), form->Text1());
}

void Form1Test::shouldKeepALineTooLongForOneDatagram()
{
    const QString tooLong(70000, QLatin1Char('x'));
    // setText() goes past the checks on keys and pastes, so an oversized line gets into the box
    // and the check made on sending is the one tested. A UDP datagram over IPv4 holds at most
    // 65,507 bytes, fewer than the 70,000 here.
    form->Text1()->setText(tooLong);
    QCOMPARE(form->Text1()->text().size(), tooLong.size()); // a pasted text is never cut
    QTest::mouseClick(form->Command1(), Qt::LeftButton);
    QVERIFY(winsock1->sent.empty());
    QCOMPARE(form->Text1()->text(), tooLong);
    // The click on Send has already returned by now, so the box does not hold up its caller and
    // the test can press OK itself.
    QVERIFY(Eventually([&] { return sendProblem() && sendProblem()->isVisible(); }));
    QVERIFY2(sendProblem()->text().contains(QStringLiteral("too long")), qPrintable(sendProblem()->text()));
    QTest::mouseClick(sendProblem()->button(QMessageBox::Ok), Qt::LeftButton);
    QVERIFY(Eventually([&] { return !sendProblem(); }));
}

void Form1Test::shouldKeepALineNoPeerCouldTake()
{
    // Each send of the sweep fails, so nobody has the line. It must then stay in the box, and the
    // endpoint's own error text must reach the user.
    winsock1->decide = [](const std::string&) { return SendResult{SendStatus::Failed, "Network is unreachable"}; };
    QTest::keyClicks(form->Text1(), QStringLiteral("stay"));
    QTest::keyClick(form->Text1(), Qt::Key_Return);
    QCOMPARE(form->Text1()->text(), QStringLiteral("stay"));
    QVERIFY(Eventually([&] { return sendProblem() && sendProblem()->isVisible(); }));
    QVERIFY2(sendProblem()->text().contains(QStringLiteral("Network is unreachable")), qPrintable(sendProblem()->text()));
}

void Form1Test::shouldGiveBackAQueuedLineThatNoPeerTook()
{
    bool full = true;
    // The lambda refers to full itself, so changing the variable later changes the answer for
    // sends that are tried again.
    winsock1->decide = [&](const std::string&) {
        return full ? SendResult{SendStatus::WouldBlock, {}} : SendResult{SendStatus::Failed, "Network is down"};
    };
    QTest::keyClicks(form->Text1(), QStringLiteral("waiting"));
    QTest::keyClick(form->Text1(), Qt::Key_Return);
    QVERIFY2(form->Text1()->text().isEmpty(), "a queued line has left the box");
    full = false;
    // Plays the socket reporting that it has room again. The queued line is retried and now fails
    // for each peer, so the text that had left the box comes back to it together with the reason.
    winsock1->SendReady();
    QCOMPARE(form->Text1()->text(), QStringLiteral("waiting"));
    QVERIFY(Eventually([&] { return sendProblem() && sendProblem()->text().contains(QStringLiteral("Network is down")); }));
}

void Form1Test::shouldSpeakArabicToAnArabicUserAndKeepTheLayout()
{
    // A default-constructed QLocale is a copy of the current default, kept here to be put back.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    // The window from the regular init() was made under the earlier locale, so a second one is
    // built while Arabic is the default. The old default returns right after, and the checks below
    // show that the window keeps its Arabic texts all the same.
    init();
    QLocale::setDefault(before);
    QCOMPARE(form->Text1()->accessibleName(), QStringLiteral("الرسالة"));
    QCOMPARE(form->text2()->accessibleName(), QStringLiteral("الرسائل"));
    QCOMPARE(form->Command1()->text(), QStringLiteral("Send"));
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft); // Send's tooltip with it

    winsock1->decide = [](const std::string&) { return SendResult{SendStatus::Failed, "Network is unreachable"}; };
    QTest::keyClicks(form->Text1(), QStringLiteral("stay"));
    QTest::keyClick(form->Text1(), Qt::Key_Return);
    QVERIFY(Eventually([&] { return sendProblem() && sendProblem()->isVisible(); }));
    // The endpoint's error and the button's label stay in English inside the Arabic sentence; the
    // label has to match what the button shows.
    QCOMPARE(sendProblem()->text(), QStringLiteral("لم تُرسل الرسالة: Network is unreachable. تأكد من أن هذا الحاسوب "
                                                   "متصل بالشبكة، ثم اضغط الزر Send مرة أخرى."));
    QCOMPARE(sendProblem()->layoutDirection(), Qt::RightToLeft);
    QCOMPARE(sendProblem()->button(QMessageBox::Ok)->text(), QStringLiteral("حسنًا"));
    QTest::mouseClick(sendProblem()->button(QMessageBox::Ok), Qt::LeftButton);
    QVERIFY(Eventually([&] { return !sendProblem(); }));

    // Qt's translations turn the application right to left; the window keeps its places.
    QCoreApplication::processEvents();
    // Events are run first, so that a change of direction still waiting in the queue would have
    // reached the window before these checks.
    QCOMPARE(form->layoutDirection(), Qt::LeftToRight);
    QCOMPARE(form->Text1()->layoutDirection(), Qt::LeftToRight);
}

void Form1Test::shouldKeepALineWhileNotConnectedAndSendItOnceConnected()
{
    auto unplugged = subnetchat::testing::Lan({"10.77.0.10"});
    // The interface keeps its address and stays in the list but has no link. That alone must count
    // as not connected, just as an empty list does in the tooltip test.
    unplugged.carrier = false;
    winsock1->interfaces = {unplugged};
    QTest::keyClicks(form->Text1(), QStringLiteral("later"));
    QTest::keyClick(form->Text1(), Qt::Key_Return);
    QCOMPARE(form->Text1()->text(), QStringLiteral("later"));
    QVERIFY(winsock1->sent.empty());
    QVERIFY(Eventually([&] { return sendProblem() && sendProblem()->isVisible(); }));
    QVERIFY2(sendProblem()->text().contains(QStringLiteral("check the cable or Wi-Fi")), qPrintable(sendProblem()->text()));
    QTest::mouseClick(sendProblem()->button(QMessageBox::Ok), Qt::LeftButton);
    QVERIFY(Eventually([&] { return !sendProblem(); }));

    // The line is still in the box, so once the link is back a plain Enter sends it with no
    // retyping.
    winsock1->interfaces = {subnetchat::testing::Lan({"10.77.0.10"})};
    QTest::keyClick(form->Text1(), Qt::Key_Return);
    QVERIFY(form->Text1()->text().isEmpty());
    QCOMPARE(winsock1->sent.size(), std::size_t(254));
    QCOMPARE(winsock1->sent.back().bytes, std::string("hosta : later"));
}

void Form1Test::shouldListArrivalsAtTheEndWithoutScrollingOrSelecting()
{
    MessageList* list = form->text2();
    for (int i = 0; i < 50; ++i)
        winsock2->Arrive("hostb : line " + std::to_string(i), "10.77.0.20");
    winsock2->Arrive("\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7", "10.77.0.20");
    winsock2->Arrive("<b>not bold</b>", "10.77.0.20");
    // The length is given because a plain literal would end at the NUL and lose the last two
    // characters.
    winsock2->Arrive(std::string("a\0b\x01", 4), "10.77.0.20");
    QCOMPARE(list->count(), 53);
    QCOMPARE(list->item(0), QStringLiteral("hostb : line 0"));
    // The numbered lines fill rows 0 to 49, so the three special ones are rows 50 to 52, in order
    // of arrival.
    QCOMPARE(list->item(50), QStringLiteral("\u0645\u0631\u062d\u0628\u0627"));
    QCOMPARE(list->item(51), QStringLiteral("<b>not bold</b>"));
    QCOMPARE(list->item(52), QString::fromUtf8("a\0b\x01", 4)); // NUL and controls stay
    QCOMPARE(list->verticalScrollBar()->value(), 0);
    QVERIFY(!list->selectionModel()->hasSelection());
}

void Form1Test::shouldTurnPastedLineBreaksIntoSpaces_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("shown");
    QTest::newRow("line feeds") << QStringLiteral("one\ntwo\nthree") << QStringLiteral("one two three");
    // Replacing character by character would leave two spaces here.
    QTest::newRow("CR LF is one break") << QStringLiteral("one\r\ntwo") << QStringLiteral("one two");
    QTest::newRow("tabs") << QStringLiteral("a\tb") << QStringLiteral("a b");
    // U+2029 is what Qt's own text documents put between paragraphs, so it can turn up in copied
    // text.
    QTest::newRow("a paragraph separator") << QStringLiteral("a\u2029b") << QStringLiteral("a b");
}

void Form1Test::shouldTurnPastedLineBreaksIntoSpaces()
{
    QFETCH(QString, pasted);
    QFETCH(QString, shown);
    // The marks typed on both sides show that the paste lands at the cursor and that no space is
    // added or lost at its ends.
    QTest::keyClicks(form->Text1(), QStringLiteral("<"));
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keySequence(form->Text1(), QKeySequence::Paste);
    QTest::keyClicks(form->Text1(), QStringLiteral(">"));
    QCOMPARE(form->Text1()->text(), QLatin1Char('<') + shown + QLatin1Char('>'));
    QTest::keyClick(form->Text1(), Qt::Key_Return);
    // What is sent has to match what is shown, so the breaks are replaced in the text itself and
    // not just in its display.
    QCOMPARE(winsock1->sent.back().bytes, "hosta : <" + shown.toStdString() + ">");
}

void Form1Test::shouldTakeOrRefuseAPasteWhole_data()
{
    // "hosta : " is 8 bytes: with "ab" typed first, 65,497 more fill one datagram.
    QTest::addColumn<qsizetype>("pastedChars");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<bool>("taken");
    QTest::newRow("the largest that fits") << qsizetype(65497) << QStringLiteral("p") << true;
    QTest::newRow("one byte more") << qsizetype(65498) << QStringLiteral("p") << false;
    // The limit counts UTF-8 bytes, and this letter takes two. 65497 / 2 is 32,748 letters or
    // 65,496 bytes, which makes 65,506 with the 10 bytes before them. One letter more makes
    // 65,508, a byte over the limit of 65,507.
    QTest::newRow("Arabic that fits") << qsizetype(65497 / 2) << QStringLiteral("\u0645") << true;
    QTest::newRow("Arabic one letter more") << qsizetype(65497 / 2 + 1) << QStringLiteral("\u0645") << false;
    QTest::newRow("a million") << qsizetype(1000000) << QStringLiteral("p") << false;
}

void Form1Test::shouldTakeOrRefuseAPasteWhole()
{
    QFETCH(qsizetype, pastedChars);
    QFETCH(QString, letter);
    QFETCH(bool, taken);
    QTest::keyClicks(form->Text1(), QStringLiteral("ab"));
    const QString pasted = letter.repeated(pastedChars);
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keySequence(form->Text1(), QKeySequence::Paste);
    // A refused paste leaves just the "ab" typed before it; no part of the paste is put in.
    QCOMPARE(form->Text1()->text().size(), 2 + (taken ? pastedChars : 0));
    QVERIFY(Eventually([&] { return bool(sendProblem()) == !taken; }));
    if (!taken) {
        QVERIFY2(sendProblem()->text().contains(QStringLiteral("not put in the box")), qPrintable(sendProblem()->text()));
        QTest::mouseClick(sendProblem()->button(QMessageBox::Ok), Qt::LeftButton);
        QVERIFY(Eventually([&] { return !sendProblem(); }));
    }
    QTest::keyClick(form->Text1(), Qt::Key_End);
    // Nothing is typed after a paste that was taken: the largest one fills the datagram, and
    // another key would be refused.
    QTest::keyClicks(form->Text1(), taken ? QString() : QStringLiteral("c")); // the box takes keys at once
    QTest::keyClick(form->Text1(), Qt::Key_Return);
    QCOMPARE(winsock1->sent.size(), std::size_t(254));
    QCOMPARE(winsock1->sent.back().bytes, "hosta : ab" + (taken ? pasted.toStdString() : std::string("c")));
}

void Form1Test::shouldRefuseAKeyPastTheLimitWithAWord()
{
    // "hosta : " and 65,498 typed: one byte short of a full datagram.
    QGuiApplication::clipboard()->setText(QString(65498, QLatin1Char('k')));
    QTest::keySequence(form->Text1(), QKeySequence::Paste);
    QTest::keyClicks(form->Text1(), QStringLiteral("l"));
    QVERIFY(!sendProblem());
    // The "l" brought the line to 8 + 65,498 + 1 = 65,507 bytes, exactly full. The "m" would make
    // it 65,508, the size the message names, so it is left out and the text before it stays.
    QTest::keyClicks(form->Text1(), QStringLiteral("m"));
    QCOMPARE(form->Text1()->text(), QString(65498, QLatin1Char('k')) + QLatin1Char('l'));
    QVERIFY(Eventually([&] { return sendProblem() && sendProblem()->isVisible(); }));
    QVERIFY2(sendProblem()->text().contains(QStringLiteral("65,508 bytes")), qPrintable(sendProblem()->text()));
}

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
