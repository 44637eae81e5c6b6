#include "tests/support/eventually.h"
#include "window/qt/message_list_model.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <string>

using subnetchat::linux_qt::MessageListModel;
using subnetchat::testing::Eventually;

class MessageListModelTest : public QObject {
    Q_OBJECT

private slots:
    void shouldAnnounceWhatArrivedMeanwhileInOneInsertion();
    void shouldGiveEachRowItsText_data();
    void shouldGiveEachRowItsText();
    void shouldAnnounceAtMostOnceAFrameInAFlood();
};

void MessageListModelTest::shouldAnnounceWhatArrivedMeanwhileInOneInsertion()
{
    MessageListModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 300; ++i)
        model.AddItem("line " + std::to_string(i));
    QCOMPARE(model.count(), 300);
    QCOMPARE(model.rowCount(), 0); // views learn of them only from the event loop

    QVERIFY(inserted.wait());
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), 0);
    QCOMPARE(inserted.first().at(2).toInt(), 299);
    QCOMPARE(model.rowCount(), 300);
    QCOMPARE(model.rowCount(model.index(0, 0)), 0); // a flat list: no row has children
    QCOMPARE(model.data(model.index(299, 0), Qt::DisplayRole).toString(), QStringLiteral("line 299"));
}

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
    QTest::newRow("embedded NUL") << QByteArray("a\0b", 3) << QStringView(u"a\0b", 3).toString()
                                  << QStringLiteral("a\u2400b");
    QTest::newRow("line breaks") << QByteArray("one\ntwo\r\nthree\xe2\x80\xa8") << QStringLiteral("one\ntwo\r\nthree\u2028")
                                 << QStringLiteral("one\u240atwo\u240d\u240athree\u2424");
    QTest::newRow("tab, escape, delete") << QByteArray("\t\x1b\x7f") << QStringLiteral("\t\x1b\x7f")
                                         << QStringLiteral("\u2409\u241b\u2421");
}

void MessageListModelTest::shouldGiveEachRowItsText()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    MessageListModel model;
    model.AddItem("before");
    model.AddItem(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    model.AddItem("after");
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
    MessageListModel model;
    QElapsedTimer clock;
    clock.start();
    QList<qint64> times;
    int nextRow = 0;
    bool contiguous = true;
    connect(&model, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex&, int first, int last) {
        times.append(clock.elapsed());
        contiguous = contiguous && first == nextRow;
        nextRow = last + 1;
    });
    int added = 0;
    while (clock.elapsed() < 300) {
        model.AddItem("flood " + std::to_string(added++));
        QCoreApplication::processEvents();
    }
    Eventually([&] { return model.rowCount() == added; });
    QCOMPARE(model.rowCount(), added);
    QVERIFY(contiguous);
    QCOMPARE(nextRow, added);
    QVERIFY2(times.size() >= 2, "a flood reaches the views as it goes, not only once it ends");
    QVERIFY2(times.size() < added, "not every line is an insertion of its own");
    for (qsizetype i = 1; i < times.size(); ++i)
        QVERIFY2(times[i] - times[i - 1] >= 12, qPrintable(QStringLiteral("insertions %1 ms apart").arg(times[i] - times[i - 1])));
}

QTEST_MAIN(MessageListModelTest)
#include "message_list_model_test.moc"
