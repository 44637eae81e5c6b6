/*
 * Drives the message list's model with floods and odd text, and checks what views are told against
 * what the model holds. Lines added go into the model at once, but views hear of them later, from
 * the event loop, in batches; so the tests add, let the loop run, and then compare. The last test
 * uses a small budget to force trims, and rebuilds the rows from the signals alone to show that
 * these suffice for a view to stay in step.
 */
#include "tests/support/eventually.h"
#include "window/list_budget.h"
#include "window/qt/message_list.h"
#include "window/qt/message_list_model.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <string>

using subnetchat::Language;
using subnetchat::MaxListBudgetBytes;
using subnetchat::linux_qt::MessageList;
using subnetchat::linux_qt::MessageListModel;
using subnetchat::testing::Eventually;

namespace {

constexpr std::uint32_t HostA = 0x0a4d0115; // 10.77.1.21
constexpr std::uint32_t HostB = 0x0a4d0116; // 10.77.1.22

} // namespace

class MessageListModelTest : public QObject {
    Q_OBJECT

private slots:
    void shouldAnnounceWhatArrivedMeanwhileInOneInsertion();
    void shouldGiveEachRowItsText_data();
    void shouldGiveEachRowItsText();
    void shouldAnnounceAtMostOnceAFrameInAFlood();
    void shouldTellViewsOfEachRemovalWhereLinesGo();
};

void MessageListModelTest::shouldAnnounceWhatArrivedMeanwhileInOneInsertion()
{
    MessageListModel model(Language::English, MaxListBudgetBytes);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 300; ++i)
        model.AddItem("line " + std::to_string(i), HostB);
    QCOMPARE(model.count(), 300);
    QCOMPARE(model.rowCount(), 0); // views learn of them only from the event loop

    QVERIFY(inserted.wait());
    QCOMPARE(inserted.count(), 1);
    // The signal's arguments are the parent, the first row and the last row, both rows included: 0
    // to 299 for 300 lines.
    QCOMPARE(inserted.first().at(1).toInt(), 0);
    QCOMPARE(inserted.first().at(2).toInt(), 299);
    QCOMPARE(model.rowCount(), 300);
    QCOMPARE(model.rowCount(model.index(0, 0)), 0); // a flat list: no row has children
    QCOMPARE(model.data(model.index(299, 0), Qt::DisplayRole).toString(), QStringLiteral("line 299"));
}

// Control characters are shown as the picture at U+2400 plus their code, so a tab (0x09) becomes
// U+2409. Delete (0x7f) lies outside that run and has its own, U+2421, and the line separator
// U+2028 is shown as U+2424. The stored text keeps the characters themselves.
void MessageListModelTest::shouldGiveEachRowItsText_data()
{
    // The text as it came, and as the row shows it (to eyes and screen readers alike).
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QByteArray("hostb : hello") << QStringLiteral("hostb : hello")
                           << QStringLiteral("hostb : hello");
    QTest::newRow("empty") << QByteArray() << QString() << QString();
    QTest::newRow("arabic") << QByteArray("\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85") << QString::fromUtf8("سلام")
                            << QString::fromUtf8("سلام");
    QTest::newRow("four-byte") << QByteArray("\xf0\x9f\x98\x80") << QString::fromUtf8("😀") << QString::fromUtf8("😀");
    // The length is given because the NUL would otherwise end the literal after one character.
    QTest::newRow("embedded NUL") << QByteArray("a\0b", 3) << QStringView(u"a\0b", 3).toString()
                                  << QStringLiteral("a\u2400b");
    // A carriage return and a line feed give two marks, not one.
    QTest::newRow("line breaks") << QByteArray("one\ntwo\r\nthree\xe2\x80\xa8") << QStringLiteral("one\ntwo\r\nthree\u2028")
                                 << QStringLiteral("one\u240atwo\u240d\u240athree\u2424");
    QTest::newRow("tab, escape, delete") << QByteArray("\t\x1b\x7f") << QStringLiteral("\t\x1b\x7f")
                                         << QStringLiteral("\u2409\u241b\u2421");
}

// The line under test sits between two others, so a wrong start or length in the model's storage
// would show in its neighbours as well.
void MessageListModelTest::shouldGiveEachRowItsText()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    MessageListModel model(Language::English, MaxListBudgetBytes);
    model.AddItem("before", HostB);
    model.AddItem(std::string_view(utf8.constData(), std::size_t(utf8.size())), HostB);
    model.AddItem("after", HostB);
    // The text can be read by row before any view has been told of that row.
    QCOMPARE(model.text(1), text);
    Eventually([&] { return model.rowCount() == 3; });
    QCOMPARE(model.rowCount(), 3);
    const QModelIndex row = model.index(1, 0);
    QCOMPARE(model.data(row, Qt::DisplayRole).toString(), shown);
    QVERIFY(!model.data(row, Qt::DecorationRole).isValid());
    QCOMPARE(model.data(model.index(2, 0), Qt::DisplayRole).toString(), QStringLiteral("after"));
}

void MessageListModelTest::shouldAnnounceAtMostOnceAFrameInAFlood()
{
    // A line at every turn of the event loop, for a while: the views hear of them in
    // few insertions, each taking on where the last ended, a frame apart.
    MessageListModel model(Language::English, MaxListBudgetBytes);
    QElapsedTimer clock;
    clock.start();
    QList<qint64> times;
    int nextRow = 0;
    bool contiguous = true;
    connect(&model, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex&, int first, int last) {
        times.append(clock.elapsed());
        // Each insertion must start right after the last: after rows 0 to 4 the next has to begin
        // at 5. A gap or an overlap clears the flag for good.
        contiguous = contiguous && first == nextRow;
        nextRow = last + 1;
    });
    int added = 0;
    while (clock.elapsed() < 300) {
        model.AddItem("flood " + std::to_string(added++), HostB);
        QCoreApplication::processEvents();
    }
    // Lines added since the last insertion are still waiting when the loop ends, so the event loop
    // gets time to announce them.
    Eventually([&] { return model.rowCount() == added; });
    QCOMPARE(model.rowCount(), added);
    QVERIFY(contiguous);
    QCOMPARE(nextRow, added);
    QVERIFY2(times.size() >= 2, "a flood reaches the views as it goes, not only once it ends");
    QVERIFY2(times.size() < added, "not every line is an insertion of its own");
    // Gaps are taken between neighbouring insertions, in whole milliseconds of the clock started
    // above.
    for (qsizetype i = 1; i < times.size(); ++i)
        QVERIFY2(times[i] - times[i - 1] >= 12, qPrintable(QStringLiteral("insertions %1 ms apart").arg(times[i] - times[i - 1])));
}

void MessageListModelTest::shouldTellViewsOfEachRemovalWhereLinesGo()
{
    // A host floods a list of a small budget beside another's short lines, in a shown
    // list with a row chosen: Qt's model tester checks every signal against the rows.
    MessageList list(nullptr, Language::English, 2 << 20);
    const auto& model = list.lines();
    // Breaches of the model's rules are reported as failures of this test.
    QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.resize(265, 145);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QSignalSpy removed(list.model(), &QAbstractItemModel::rowsRemoved);
    // What a view knows of the rows, from the signals alone.
    std::vector<QString> seen;
    QAbstractItemModel* m = list.model();
    connect(m, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row)
            seen.insert(seen.begin() + row, m->index(row, 0).data().toString());
    });
    // Both ends are included in the signal while erase stops before its end, hence the + 1: rows 3
    // to 5 erase three entries. The rows have already left the model here, so nothing is read from
    // it.
    connect(m, &QAbstractItemModel::rowsRemoved, this, [&](const QModelIndex&, int first, int last) {
        seen.erase(seen.begin() + first, seen.begin() + last + 1);
    });
    // A row rewritten in place is read again, or the copy would keep its old words.
    connect(m, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex& from, const QModelIndex& to) {
        for (int row = from.row(); row <= to.row(); ++row)
            seen[std::size_t(row)] = m->index(row, 0).data().toString();
    });
    // Two such lines a turn make about 36 MB over 300 turns, against a budget of 2 MiB (2097152
    // bytes). The budget is passed by the 18th turn, so trims have begun before the row is chosen
    // at turn 20.
    const std::string big(60000, 'x');
    int shortLines = 0;
    for (int i = 0; i < 300; ++i) {
        list.AddItem("hosta : " + std::to_string(i) + big, HostA);
        list.AddItem("hostc : " + std::to_string(i) + big, HostA + 2);
        if (i % 5 == 0)
            list.AddItem("hostb : line " + std::to_string(shortLines++), HostB);
        if (i == 20) {
            // The views must know every row before one is chosen by its number.
            Eventually([&] { return model.rowCount() == model.count(); });
            list.setCurrentIndex(list.model()->index(2, 0)); // hostb's first
        }
        if (i % 7 == 0)
            QCoreApplication::processEvents(); // some rows announced, some not yet, at each trim
    }
    Eventually([&] { return model.rowCount() == model.count(); });
    QVERIFY(removed.count() > 0);
    QVERIFY(model.heldBytes() <= model.budgetBytes());

    QCOMPARE(int(seen.size()), model.rowCount());
    // Twenty characters take in the host's name and the line's number, which tell the long lines
    // apart without comparing 60000 characters each time.
    for (int row = 0; row < model.rowCount(); ++row)
        QCOMPARE(seen[std::size_t(row)].left(20), m->index(row, 0).data().toString().left(20));
    int own = 0;
    int b = 0;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex at = list.model()->index(row, 0);
        const QString text = at.data().toString();
        if (model.isProgramsOwn(row)) {
            ++own;
            QVERIFY2(text.contains(QStringLiteral("lines from 10.77.1.2")), qPrintable(text));
            QVERIFY(at.data(Qt::FontRole).value<QFont>().italic());
            QCOMPARE(at.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Written by subnetchat, not received"));
        } else if (text.startsWith(QStringLiteral("hostb"))) {
            // The count rises with each line found, so a lost, repeated or reordered line fails
            // here. The total is compared with the 60 lines sent further down.
            QCOMPARE(text, QStringLiteral("hostb : line %1").arg(b++));
            QVERIFY(!at.data(Qt::FontRole).isValid());
            QVERIFY(!at.data(Qt::AccessibleDescriptionRole).isValid());
        }
    }
    // One notice for each flooding host, however many trims there were.
    QCOMPARE(own, 2);

    // A line of the same words from the network is a line like any other.
    std::string joined;
    // Copied into a string of its own before the next line changes the model.
    const std::string notice(model.bytes(0, joined));
    list.AddItem(notice, HostB);
    Eventually([&] { return model.rowCount() == model.count(); });
    const QModelIndex copy = list.model()->index(model.rowCount() - 1, 0);
    QCOMPARE(copy.data().toString(), QString::fromStdString(notice));
    QVERIFY(!model.isProgramsOwn(copy.row()));
    QVERIFY(!copy.data(Qt::FontRole).isValid());
    QVERIFY(!copy.data(Qt::AccessibleDescriptionRole).isValid());
    QCOMPARE(b, shortLines); // every line of the host that did not flood
    QCOMPARE(list.currentIndex().data().toString(), QStringLiteral("hostb : line 0")); // the chosen row stays chosen
}

QTEST_MAIN(MessageListModelTest)
#include "message_list_model_test.moc"
