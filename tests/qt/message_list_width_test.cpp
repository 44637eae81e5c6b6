// Rows of every width: each can be scrolled to its end, whatever came after it, and the
// quick estimate of a row's width that decides which rows are measured is never far
// under what is drawn.

#include "tests/support/eventually.h"
#include "tests/support/long_lines.h"
#include "window/qt/message_list.h"
#include "window/qt/message_list_row_width.h"

#include <QRandomGenerator>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

using subnetchat::linux_qt::MessageList;
using subnetchat::linux_qt::RowTextWidth;
using subnetchat::testing::Eventually;
using subnetchat::testing::Flood;
using subnetchat::testing::Repeated;

// Checks two things about wide rows: that a MessageList scrolls far enough sideways for its widest
// row, and that RowTextWidth's estimate stays near the width the text is drawn with. The list
// tests fill a shown list, wait until the model holds the rows, then compare row rectangles and
// the horizontal scroll bar with the delegate's size hint. The estimate tests use no list: they
// set RowTextWidth against a separate QTextLayout measurement in the same font. Tests share no
// state, since each builds its own list or estimator. The declaration here lets a vector of lines
// be a column of test data.
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// Flattens the parts into one vector, keeping their order, so a single long line can be placed
// between two floods.
std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The list font of the window: the estimate is checked in it and in a larger one.
QFont ListFont(qreal points)
{
    QFont font;
    // The sizes used are fractional, such as 8.25, which the whole-number setPointSize could not
    // hold.
    font.setPointSizeF(points);
    return font;
}

// How wide the text is drawn, laid out and shaped as a painter draws it: measured on
// its own, apart from any row and its margins.
int DrawnWidth(const QFont& font, const QString& text)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    // The line is given no width, so ending the layout puts the whole text on it unwrapped. The
    // natural width is therefore read only after endLayout.
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return qCeil(line.naturalTextWidth());
}

} // namespace

// Qt Test calls each slot ending in _data before the slot it is named after, then runs that slot
// once for each row of data. The slots without such a partner run once.
class MessageListWidthTest : public QObject {
    Q_OBJECT

private slots:
    void shouldScrollEveryRowToItsEnd_data();
    void shouldScrollEveryRowToItsEnd();
    void shouldMeasureTheRowsAgainInANewFont();
    void shouldEstimateNoRowFarUnderItsDrawnWidth_data();
    void shouldEstimateNoRowFarUnderItsDrawnWidth();
    void shouldEstimateRandomLinesCloseToTheirDrawnWidth();
};

void MessageListWidthTest::shouldScrollEveryRowToItsEnd_data()
{
    QTest::addColumn<std::vector<std::string>>("lines");
    const std::string longLine = "hostb : " + Repeated("the quick brown fox jumps over the lazy dog ", 200);
    QTest::newRow("a long line, then a short one") << std::vector<std::string>{longLine, "hostb : hi"};
    QTest::newRow("short, long, short") << std::vector<std::string>{"hostb : hi", longLine, "hostb : ok"};
    QTest::newRow("a long line amid a flood") << Joined({Flood(3000), {longLine}, Flood(3000, 3000)});
    // Rows of 0 to 299 W's, each wider than the one before, so the widest row changes with each
    // arrival. The short last line then checks that the width reached is kept.
    QTest::newRow("a flood, each line a little longer")
        << [] {
               std::vector<std::string> lines;
               for (int i = 0; i < 300; ++i)
                   lines.push_back("hostb : " + std::string(std::size_t(i), 'W'));
               lines.push_back("hostb : short");
               return lines;
           }();
    QTest::newRow("control characters, shown as their marks")
        << std::vector<std::string>{"hostb : " + Repeated(std::string("\t\n\r\x1b", 4) + "tab", 300), "hostb : hi"};
    QTest::newRow("Arabic") << std::vector<std::string>{"hostb : " + Repeated("\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 \xd8\xb9\xd9\x84\xd9\x8a\xd9\x83\xd9\x85 ", 200), "hostb : hi"};
    QTest::newRow("kerned pairs and ligatures") << std::vector<std::string>{"hostb : " + Repeated("AV To ffi fl Ty -J ", 200), "hostb : hi"};
    QTest::newRow("65,000 bytes") << std::vector<std::string>{Repeated("hostb : a long line ", 65000), "hostb : hi"};
}

void MessageListWidthTest::shouldScrollEveryRowToItsEnd()
{
    QFETCH(std::vector<std::string>, lines);
    MessageList list;
    list.setFont(ListFont(8.25));
    list.resize(265, 145);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // As the receiver hands them over: in batches, the event loop running between.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        list.AddItem(lines[i]);
        // Events run after every 256th line, so rows are also added to a list that has already
        // handled earlier ones.
        if (i % 256 == 255)
            QCoreApplication::processEvents();
    }
    const int n = int(lines.size());
    // Rows are measured only once the model holds them all; a row still on its way would go
    // unchecked.
    QVERIFY(Eventually([&] { return list.model()->rowCount() == n; }));

    int widest = 0;
    int widestRow = 0;
    // initFrom fills only the base style option, which has no font member. The list's font is set
    // by hand so that the size hint is worked out in it.
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.font = list.font();
    option.fontMetrics = list.fontMetrics();
    for (int row = 0; row < n; ++row) {
        const QModelIndex index = list.model()->index(row, 0);
        const int drawn = list.itemDelegate()->sizeHint(option, index).width();
        QVERIFY2(list.visualRect(index).width() >= drawn, qPrintable(QStringLiteral("row %1 is cut").arg(row)));
        // Among equally wide rows the first is kept.
        if (drawn > widest) {
            widest = drawn;
            widestRow = row;
        }
    }
    // Scrolled as far as it goes, the widest row ends at the viewport's right edge.
    QScrollBar* bar = list.horizontalScrollBar();
    // The range is what does not fit: a widest row of 900 pixels in a viewport of 250 gives a
    // maximum of 650. When everything fits it is 0, not negative.
    QCOMPARE(bar->maximum(), std::max(0, widest - list.viewport()->width()));
    bar->setValue(bar->maximum());
    QCOMPARE(list.visualRect(list.model()->index(widestRow, 0)).right(), list.viewport()->rect().right());
    list.viewport()->repaint();
}

void MessageListWidthTest::shouldMeasureTheRowsAgainInANewFont()
{
    MessageList list;
    list.setFont(ListFont(8.25));
    list.resize(265, 145);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.AddItem("hostb : " + Repeated("wide ", 400));
    list.AddItem("hostb : hi");
    QVERIFY(Eventually([&] { return list.model()->rowCount() == 2; }));
    const int before = list.horizontalScrollBar()->maximum();
    // With no overflow at first, the threshold below would be 0 and a slight overflow would pass
    // for a new measurement.
    QVERIFY(before > 0);

    list.setFont(ListFont(16.5));
    // Doubling the font size roughly doubles the row while the viewport stays as it was, so the
    // range more than doubles: 2000 pixels in 250 scroll by 1750, and 4000 by 3750. Half as much
    // again, here 2625, leaves room for rounding in the glyph widths, yet old measurements cannot
    // reach it.
    QVERIFY(Eventually([&] { return list.horizontalScrollBar()->maximum() > before * 3 / 2; }));
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.font = list.font();
    option.fontMetrics = list.fontMetrics();
    const int drawn = list.itemDelegate()->sizeHint(option, list.model()->index(0, 0)).width();
    QCOMPARE(list.horizontalScrollBar()->maximum(), drawn - list.viewport()->width());
}

void MessageListWidthTest::shouldEstimateNoRowFarUnderItsDrawnWidth_data()
{
    // Scripts shaped in context, fallback fonts, marks, and the pictures of control characters.
    QTest::addColumn<QByteArray>("utf8");
    // What the row displays for those bytes, written out by hand so that the drawn width does not
    // depend on the list's own conversion.
    QTest::addColumn<QString>("shown");
    const auto row = [](const char* name, const QByteArray& utf8, const QString& shown) {
        QTest::newRow(name) << utf8 << shown;
    };
    row("ASCII", "hostb : the quick brown fox", QStringLiteral("hostb : the quick brown fox"));
    row("Arabic", "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 \xd8\xb9\xd9\x84\xd9\x8a\xd9\x83\xd9\x85",
        QString::fromUtf8("سلام عليكم"));
    // U+FDFD is one character drawn as a whole phrase, so a width guessed from the number of
    // characters would fall far short.
    row("Arabic ligature", "\xef\xb7\xbd\xef\xb7\xbd", QString::fromUtf8("﷽﷽"));
    row("Arabic with Latin", "hostb : \xd9\x83\xd9\x83\xd9\x83 abc", QString::fromUtf8("hostb : ككك abc"));
    row("Chinese", "\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96\xe7\x95\x8c", QString::fromUtf8("你好世界"));
    row("emoji", "\xf0\x9f\x98\x80\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9", QString::fromUtf8("😀👨‍👩"));
    row("combining marks", "e\xcc\x81\xcc\x82\xcc\x83 a\xcc\x8a", QString::fromUtf8("é̂̃ å"));
    row("Devanagari", "\xe0\xa4\x95\xe0\xa5\x8d\xe0\xa4\xb7\xe0\xa4\xbf", QString::fromUtf8("क्षि"));
    row("control characters", QByteArray("a\tb\nc\0d\x7f", 9), QStringLiteral("a\u2409b\u240ac\u2400d\u2421"));
    // The literal is split before "b" because b is a hex digit and would be read as part of the
    // \xa8 escape.
    row("line separators", "a\xe2\x80\xa8" "b\xc2\x85", QStringLiteral("a\u2424b\u2424"));
    // Each invalid byte gets its own replacement character. 80 cannot follow e0 in UTF-8, so that
    // pair shows as two, not one.
    row("invalid UTF-8", "a\xff\xfe" "b\xe0\x80", QStringLiteral("a\ufffd\ufffdb\ufffd\ufffd"));
    row("three-em dash", "\xe2\xb8\xbb\xe2\xb8\xbb", QString::fromUtf8("⸻⸻"));
}

void MessageListWidthTest::shouldEstimateNoRowFarUnderItsDrawnWidth()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QString, shown);
    for (const qreal points : {8.25, 16.5}) {
        RowTextWidth widths(ListFont(points));
        const qreal estimate = widths.Estimate(std::string_view(utf8.constData(), std::size_t(utf8.size())));
        const int drawn = DrawnWidth(widths.Font(), shown);
        // Only too small an estimate fails: 40.2 rounds up to 41, which passes for 41 drawn pixels
        // and fails for 42.
        QVERIFY2(qCeil(estimate) >= drawn, qPrintable(QStringLiteral("%1 pt: estimate %2, drawn %3").arg(points).arg(estimate).arg(drawn)));
    }
}

void MessageListWidthTest::shouldEstimateRandomLinesCloseToTheirDrawnWidth()
{
    // Printable ASCII is estimated, not bounded: within the row's margin, and rarely over.
    RowTextWidth widths(ListFont(8.25));
    // The fixed seed gives the same lines on every run, so a failure can be repeated.
    QRandomGenerator random(18);
    const std::string tricky = "ffiflAVTeWaYo.-J ";
    int exact = 0;
    const int lines = 3000;
    for (int i = 0; i < lines; ++i) {
        std::string line(std::size_t(1 + random.bounded(80)), ' ');
        // Odd lines draw from the pairs that kern or join, even ones from 0x20 to 0x7E, as
        // bounded(0x5F) stops at 0x5E.
        for (char& c : line)
            c = i % 2 ? tricky[std::size_t(random.bounded(int(tricky.size())))] : char(0x20 + random.bounded(0x5F));
        const int estimate = qCeil(widths.Estimate(line));
        const int drawn = DrawnWidth(widths.Font(), QString::fromStdString(line));
        QVERIFY2(estimate >= drawn - 2 && estimate <= drawn + 2,
                 qPrintable(QStringLiteral("'%1': estimate %2, drawn %3").arg(QString::fromStdString(line)).arg(estimate).arg(drawn)));
        exact += estimate == drawn ? 1 : 0;
    }
    // So that a flood of lines as wide as the widest is not measured line by line.
    QVERIFY2(exact > lines * 3 / 4, qPrintable(QStringLiteral("%1 of %2 exact").arg(exact).arg(lines)));
}

QTEST_MAIN(MessageListWidthTest)
#include "message_list_width_test.moc"
