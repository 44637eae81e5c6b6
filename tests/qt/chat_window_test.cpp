#include "net/endpoint.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_endpoint.h"
#include "window/chat_window_layout.h"
#include "window/qt/chat_window.h"
#include "window/qt/message_list.h"

#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using subnetchat::linux_qt::ChatWindow;
using subnetchat::linux_qt::MessageList;
using subnetchat::SendResult;
using subnetchat::SendStatus;
using subnetchat::testing::Eventually;
using subnetchat::ChatWindowTwips;
using subnetchat::testing::FakeEndpoint;

namespace {

// Where ChatWindow puts something at Qt's 96 logical pixels an inch.
QRect Pixels(const subnetchat::Rect& twips)
{
    const subnetchat::Rect pixels = subnetchat::ToPixels(twips, 96);
    return {pixels.left, pixels.top, pixels.width, pixels.height};
}

// Types text key by key, as a keyboard would, Arabic included.
void typeInto(QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

class ChatWindowTest : public QObject {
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
    void shouldShowWhyALineIsInTheBoxWithoutWaiting_data();
    void shouldShowWhyALineIsInTheBoxWithoutWaiting();
    void shouldSpeakArabicToAnArabicUserAndKeepTheLayout();

    void shouldListArrivalsAtTheEndWithoutScrollingOrSelecting();

    void shouldTurnPastedLineBreaksIntoSpaces_data();
    void shouldTurnPastedLineBreaksIntoSpaces();
    void shouldTakeOrRefuseAPasteWhole_data();
    void shouldTakeOrRefuseAPasteWhole();
    void shouldRefuseAKeyPastTheLimitWithAWord();

private:
    [[nodiscard]] QMessageBox* sendProblem() const { return form->findChild<QMessageBox*>(QStringLiteral("sendProblem")); }

    FakeEndpoint* sendEndpoint = nullptr;
    FakeEndpoint* receiveEndpoint = nullptr;
    std::unique_ptr<ChatWindow> form;
};

void ChatWindowTest::init()
{
    auto sender = std::make_unique<FakeEndpoint>();
    auto receiver = std::make_unique<FakeEndpoint>();
    sendEndpoint = sender.get();
    receiveEndpoint = receiver.get();
    form = std::make_unique<ChatWindow>(std::move(sender), std::move(receiver));
    QVERIFY(!form->Load());
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
}

void ChatWindowTest::cleanup()
{
    form.reset();
}

void ChatWindowTest::shouldStartEmptyWithTheFocusInTheInputBox()
{
    QCOMPARE(form->windowTitle(), QStringLiteral("Form1"));
    QCOMPARE(form->size(), Pixels(ChatWindowTwips.client).size());
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    QVERIFY(form->inputBox()->text().isEmpty());
    QCOMPARE(form->messageList()->count(), 0);
    QCOMPARE(form->sendButton()->text(), QStringLiteral("Send"));
    QCOMPARE(QApplication::focusWidget(), form->inputBox());
    QCOMPARE(receiveEndpoint->boundPort, 25);
    QVERIFY2(sendEndpoint->sent.empty(), "start-up sends nothing");
}

void ChatWindowTest::shouldPlaceEveryControl_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::newRow("message list") << QStringLiteral("messageList") << Pixels(ChatWindowTwips.messageList);
    QTest::newRow("input box") << QStringLiteral("inputBox") << Pixels(ChatWindowTwips.inputBox);
    QTest::newRow("Send button") << QStringLiteral("sendButton") << Pixels(ChatWindowTwips.sendButton);
}

void ChatWindowTest::shouldPlaceEveryControl()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    auto* control = form->findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), place);
}

void ChatWindowTest::shouldKeepEveryControlInPlaceOnResize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("larger") << QSize(900, 700);
    QTest::newRow("smaller") << QSize(200, 120);
}

void ChatWindowTest::shouldKeepEveryControlInPlaceOnResize()
{
    QFETCH(QSize, size);
    const QRect list = form->messageList()->geometry();
    const QRect input = form->inputBox()->geometry();
    const QRect button = form->sendButton()->geometry();
    form->resize(size);
    Eventually([&] { return form->size() == size; });
    QCOMPARE(form->size(), size);
    QCOMPARE(form->messageList()->geometry(), list);
    QCOMPARE(form->inputBox()->geometry(), input);
    QCOMPARE(form->sendButton()->geometry(), button);
}

void ChatWindowTest::shouldTabFromInputToButtonToList()
{
    QCOMPARE(QApplication::focusWidget(), form->inputBox());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form->sendButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form->messageList());
}

void ChatWindowTest::shouldNameEveryControlForScreenReaders()
{
    const QStringList names{form->messageList()->accessibleName(), form->inputBox()->accessibleName(),
                            form->sendButton()->accessibleName()};
    for (const QString& name : names)
        QVERIFY(!name.isEmpty());
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 3);
}

void ChatWindowTest::shouldSayWhereSendSendsToAsTheNetworkChanges()
{
    const QString onEth0 = QStringLiteral("Sends to 10.77.0.1 to 10.77.0.254 (eth0)");
    QCOMPARE(form->sendButton()->toolTip(), onEth0);
    QCOMPARE(form->sendButton()->accessibleDescription(), onEth0);

    // Told as the system tells of the change, with no key or pointer.
    const QString onWlan0 = QStringLiteral("Sends to 192.168.5.1 to 192.168.5.254 (wlan0)");
    sendEndpoint->ChangeInterfaces({subnetchat::testing::Lan({"192.168.5.3"}, "wlan0")});
    QCOMPARE(form->sendButton()->toolTip(), onWlan0);
    QCOMPARE(form->sendButton()->accessibleDescription(), onWlan0);

    sendEndpoint->ChangeInterfaces({});
    QVERIFY2(form->sendButton()->accessibleDescription().startsWith(QStringLiteral("Not connected")),
             qPrintable(form->sendButton()->accessibleDescription()));
    QCOMPARE(form->sendButton()->toolTip(), form->sendButton()->accessibleDescription());
    QVERIFY(sendEndpoint->sent.empty());
}

void ChatWindowTest::shouldUseASmallFontThatCanShowArabicInTheList()
{
    QCOMPARE(form->messageList()->font().pointSizeF(), 8.25);
    const QFontMetrics metrics(form->messageList()->font());
    for (const char16_t letter : {u'\u0645', u'\u0631', u'\u062d', u'\u0628', u'\u0627'})
        QVERIFY2(metrics.inFontUcs4(letter), "the list's font has no Arabic letter");
}

void ChatWindowTest::shouldSendEveryPeerTheLineAndEmptyTheBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("click");
    QTest::newRow("Enter") << QStringLiteral("hello") << false;
    QTest::newRow("click on Send") << QStringLiteral("hello") << true;
    QTest::newRow("Enter in an empty box") << QString() << false;
    QTest::newRow("Arabic") << QStringLiteral("\u0645\u0631\u062d\u0628\u0627") << true;
}

void ChatWindowTest::shouldSendEveryPeerTheLineAndEmptyTheBox()
{
    QFETCH(QString, typed);
    QFETCH(bool, click);
    typeInto(form->inputBox(), typed);
    QCOMPARE(form->inputBox()->text(), typed);
    if (click)
        QTest::mouseClick(form->sendButton(), Qt::LeftButton);
    else
        QTest::keyClick(form->inputBox(), Qt::Key_Return);

    QCOMPARE(sendEndpoint->sent.size(), std::size_t(254));
    const std::string line = "hosta : " + typed.toStdString();
    for (int n = 1; n <= 254; ++n) {
        const auto& sent = sendEndpoint->sent[std::size_t(n - 1)];
        QCOMPARE(sent.host, "10.77.0." + std::to_string(n));
        QCOMPARE(sent.port, 25);
        QCOMPARE(sent.bytes, line);
    }
    QVERIFY(form->inputBox()->text().isEmpty());
    QVERIFY(!sendProblem());
    QCOMPARE(QApplication::focusWidget(), form->inputBox()); // the next line can be typed at once
}

void ChatWindowTest::shouldSendOneSweepPerEnter()
{
    QTest::keyClicks(form->inputBox(), QStringLiteral("one"));
    QTest::keyClick(form->inputBox(), Qt::Key_Enter); // the keypad's Enter sends too
    QTest::keyClicks(form->inputBox(), QStringLiteral("two"));
    QTest::keyClick(form->inputBox(), Qt::Key_Return);
    QCOMPARE(sendEndpoint->sent.size(), std::size_t(508));
    QCOMPARE(sendEndpoint->sent[253].bytes, std::string("hosta : one"));
    QCOMPARE(sendEndpoint->sent[254].bytes, std::string("hosta : two"));
}

void ChatWindowTest::shouldPressTheFocusedSendButtonWithItsKeys_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("Enter") << Qt::Key_Return;
    QTest::newRow("the keypad's Enter") << Qt::Key_Enter;
    QTest::newRow("Space") << Qt::Key_Space;
}

void ChatWindowTest::shouldPressTheFocusedSendButtonWithItsKeys()
{
    QFETCH(Qt::Key, key);
    QTest::keyClicks(form->inputBox(), QStringLiteral("by key"));
    QTest::keyClick(form->inputBox(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form->sendButton());
    QVERIFY(sendEndpoint->sent.empty());
    QTest::keyClick(form->sendButton(), key);
    QCOMPARE(sendEndpoint->sent.size(), std::size_t(254));
    QCOMPARE(sendEndpoint->sent.back().bytes, std::string("hosta : by key"));
    QVERIFY(form->inputBox()->text().isEmpty());
    QCOMPARE(QApplication::focusWidget(), form->inputBox());
}

// What the window adds to ChatForm's outcomes: the line is in the box (never cut, even
// past QLineEdit's usual limit), and the reason shows in a box that holds up nothing and
// goes with its button.
void ChatWindowTest::shouldShowWhyALineIsInTheBoxWithoutWaiting_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("problem"); // the sweep's trouble, as the fake endpoint gives it
    QTest::addColumn<QString>("saying");
    QTest::newRow("too long, sent by a click") << QString(70000, QLatin1Char('x')) << QString() << QStringLiteral("too long");
    QTest::newRow("no host took it") << QStringLiteral("stay") << QStringLiteral("unreachable")
                                     << QStringLiteral("Network is unreachable");
    QTest::newRow("queued, then no host took it") << QStringLiteral("waiting") << QStringLiteral("queued")
                                                  << QStringLiteral("Network is down");
    QTest::newRow("not connected") << QStringLiteral("later") << QStringLiteral("unplugged")
                                   << QStringLiteral("check the cable or Wi-Fi");
}

void ChatWindowTest::shouldShowWhyALineIsInTheBoxWithoutWaiting()
{
    QFETCH(QString, line);
    QFETCH(QString, problem);
    QFETCH(QString, saying);
    bool full = true;
    if (problem == QLatin1String("unreachable")) {
        sendEndpoint->decide = [](const std::string&) { return SendResult{SendStatus::Failed, "Network is unreachable"}; };
    } else if (problem == QLatin1String("queued")) {
        sendEndpoint->decide = [&](const std::string&) {
            return full ? SendResult{SendStatus::WouldBlock, {}} : SendResult{SendStatus::Failed, "Network is down"};
        };
    } else if (problem == QLatin1String("unplugged")) {
        auto unplugged = subnetchat::testing::Lan({"10.77.0.10"});
        unplugged.carrier = false;
        sendEndpoint->interfaces = {unplugged};
    }
    form->inputBox()->setText(line);
    QCOMPARE(form->inputBox()->text(), line);
    if (problem.isEmpty()) {
        QTest::mouseClick(form->sendButton(), Qt::LeftButton);
    } else {
        QTest::keyClick(form->inputBox(), Qt::Key_Return);
    }
    if (problem == QLatin1String("queued")) {
        QVERIFY2(form->inputBox()->text().isEmpty(), "a queued line has left the box");
        full = false;
        sendEndpoint->SendReady();
    }
    QCOMPARE(form->inputBox()->text(), line);
    QVERIFY(Eventually([&] { return sendProblem() && sendProblem()->isVisible(); }));
    QVERIFY2(sendProblem()->text().contains(saying), qPrintable(sendProblem()->text()));
    QCOMPARE(sendProblem()->windowTitle(), QStringLiteral("subnetchat")); // the program's name, not the window's
    receiveEndpoint->Arrive("hostb : meanwhile", "10.77.0.20");
    QVERIFY2(Eventually([&] { return form->messageList()->count() == 1; }), "arrivals are listed while it shows");
    QTest::mouseClick(sendProblem()->button(QMessageBox::Ok), Qt::LeftButton);
    QVERIFY(Eventually([&] { return !sendProblem(); }));
}

void ChatWindowTest::shouldSpeakArabicToAnArabicUserAndKeepTheLayout()
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    init();
    QLocale::setDefault(before);
    QCOMPARE(form->inputBox()->accessibleName(), QStringLiteral("الرسالة"));
    QCOMPARE(form->messageList()->accessibleName(), QStringLiteral("الرسائل"));
    QCOMPARE(form->sendButton()->text(), QStringLiteral("Send"));
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft); // Send's tooltip with it

    sendEndpoint->decide = [](const std::string&) { return SendResult{SendStatus::Failed, "Network is unreachable"}; };
    QTest::keyClicks(form->inputBox(), QStringLiteral("stay"));
    QTest::keyClick(form->inputBox(), Qt::Key_Return);
    QVERIFY(Eventually([&] { return sendProblem() && sendProblem()->isVisible(); }));
    QCOMPARE(sendProblem()->text(), QStringLiteral("لم تُرسل الرسالة: Network is unreachable. تأكّد من أن هذا الحاسوب "
                                                   "متصل بالشبكة، ثم اضغط الزر Send مرة أخرى."));
    QCOMPARE(sendProblem()->layoutDirection(), Qt::RightToLeft);
    QCOMPARE(sendProblem()->button(QMessageBox::Ok)->text(), QStringLiteral("حسنًا"));
    QTest::mouseClick(sendProblem()->button(QMessageBox::Ok), Qt::LeftButton);
    QVERIFY(Eventually([&] { return !sendProblem(); }));

    // Qt's translations turn the application right to left; the window keeps its places.
    QCoreApplication::processEvents();
    QCOMPARE(form->layoutDirection(), Qt::LeftToRight);
    QCOMPARE(form->inputBox()->layoutDirection(), Qt::LeftToRight);
}

void ChatWindowTest::shouldListArrivalsAtTheEndWithoutScrollingOrSelecting()
{
    MessageList* list = form->messageList();
    for (int i = 0; i < 50; ++i)
        receiveEndpoint->Arrive("hostb : line " + std::to_string(i), "10.77.0.20");
    receiveEndpoint->Arrive("\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7", "10.77.0.20");
    receiveEndpoint->Arrive("<b>not bold</b>", "10.77.0.20");
    receiveEndpoint->Arrive(std::string("a\0b\x01", 4), "10.77.0.20");
    QCOMPARE(list->count(), 53);
    QCOMPARE(list->item(0), QStringLiteral("hostb : line 0"));
    QCOMPARE(list->item(50), QStringLiteral("\u0645\u0631\u062d\u0628\u0627"));
    QCOMPARE(list->item(51), QStringLiteral("<b>not bold</b>"));
    QCOMPARE(list->item(52), QString::fromUtf8("a\0b\x01", 4)); // NUL and controls stay
    QCOMPARE(list->verticalScrollBar()->value(), 0);
    QVERIFY(!list->selectionModel()->hasSelection());
}

void ChatWindowTest::shouldTurnPastedLineBreaksIntoSpaces_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("shown");
    QTest::newRow("line feeds") << QStringLiteral("one\ntwo\nthree") << QStringLiteral("one two three");
    QTest::newRow("CR LF is one break") << QStringLiteral("one\r\ntwo") << QStringLiteral("one two");
    QTest::newRow("tabs") << QStringLiteral("a\tb") << QStringLiteral("a b");
    QTest::newRow("a paragraph separator") << QStringLiteral("a\u2029b") << QStringLiteral("a b");
}

void ChatWindowTest::shouldTurnPastedLineBreaksIntoSpaces()
{
    QFETCH(QString, pasted);
    QFETCH(QString, shown);
    QTest::keyClicks(form->inputBox(), QStringLiteral("<"));
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keySequence(form->inputBox(), QKeySequence::Paste);
    QTest::keyClicks(form->inputBox(), QStringLiteral(">"));
    QCOMPARE(form->inputBox()->text(), QLatin1Char('<') + shown + QLatin1Char('>'));
    QTest::keyClick(form->inputBox(), Qt::Key_Return);
    QCOMPARE(sendEndpoint->sent.back().bytes, "hosta : <" + shown.toStdString() + ">");
}

void ChatWindowTest::shouldTakeOrRefuseAPasteWhole_data()
{
    // "hosta : " is 8 bytes: with "ab" typed first, 65,497 more fill one datagram.
    QTest::addColumn<qsizetype>("pastedChars");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<bool>("taken");
    QTest::newRow("the largest that fits") << qsizetype(65497) << QStringLiteral("p") << true;
    QTest::newRow("one byte more") << qsizetype(65498) << QStringLiteral("p") << false;
    QTest::newRow("Arabic that fits") << qsizetype(65497 / 2) << QStringLiteral("\u0645") << true;
    QTest::newRow("Arabic one letter more") << qsizetype(65497 / 2 + 1) << QStringLiteral("\u0645") << false;
    QTest::newRow("a million") << qsizetype(1000000) << QStringLiteral("p") << false;
}

void ChatWindowTest::shouldTakeOrRefuseAPasteWhole()
{
    QFETCH(qsizetype, pastedChars);
    QFETCH(QString, letter);
    QFETCH(bool, taken);
    QTest::keyClicks(form->inputBox(), QStringLiteral("ab"));
    const QString pasted = letter.repeated(pastedChars);
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keySequence(form->inputBox(), QKeySequence::Paste);
    QCOMPARE(form->inputBox()->text().size(), 2 + (taken ? pastedChars : 0));
    QVERIFY(Eventually([&] { return bool(sendProblem()) == !taken; }));
    if (!taken) {
        QVERIFY2(sendProblem()->text().contains(QStringLiteral("not put in the box")), qPrintable(sendProblem()->text()));
        QTest::mouseClick(sendProblem()->button(QMessageBox::Ok), Qt::LeftButton);
        QVERIFY(Eventually([&] { return !sendProblem(); }));
    }
    QTest::keyClick(form->inputBox(), Qt::Key_End);
    QTest::keyClicks(form->inputBox(), taken ? QString() : QStringLiteral("c")); // the box takes keys at once
    QTest::keyClick(form->inputBox(), Qt::Key_Return);
    QCOMPARE(sendEndpoint->sent.size(), std::size_t(254));
    QCOMPARE(sendEndpoint->sent.back().bytes, "hosta : ab" + (taken ? pasted.toStdString() : std::string("c")));
}

void ChatWindowTest::shouldRefuseAKeyPastTheLimitWithAWord()
{
    // "hosta : " and 65,498 typed: one byte short of a full datagram.
    QGuiApplication::clipboard()->setText(QString(65498, QLatin1Char('k')));
    QTest::keySequence(form->inputBox(), QKeySequence::Paste);
    QTest::keyClicks(form->inputBox(), QStringLiteral("l"));
    QVERIFY(!sendProblem());
    QTest::keyClicks(form->inputBox(), QStringLiteral("m"));
    QCOMPARE(form->inputBox()->text(), QString(65498, QLatin1Char('k')) + QLatin1Char('l'));
    QVERIFY(Eventually([&] { return sendProblem() && sendProblem()->isVisible(); }));
    QVERIFY2(sendProblem()->text().contains(QStringLiteral("65,508 bytes")), qPrintable(sendProblem()->text()));
}

QTEST_MAIN(ChatWindowTest)
#include "chat_window_test.moc"
