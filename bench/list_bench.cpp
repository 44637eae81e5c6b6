// The message list alone: appends, paints and memory.
// Usage: bench_list MODE ITEMS
//   append-baseline  QStringList appends of the texts
//   append-program   MessageList appends, in batches of 256 with the event loop between
//                    (as the receiver hands them over), until the view has taken them
//   paint            one repaint of the list scrolled to its end, at ITEMS items
//   memory-baseline  resident set growth of a QStringList of the texts
//   memory-program   resident set growth of the shown MessageList of the texts
//   long-baseline    a line of 65,000 bytes and a short one after it, into a shown
//                    QListWidget, until painted (ITEMS short lines before them)
//   long-program     the same into the MessageList
// Every text is 40 characters of UTF-8, made before anything is measured.

#include "bench_common.h"
#include "window/qt/message_list.h"

#include <QApplication>
#include <QListWidget>
#include <QScrollBar>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t TextChars = 40;
constexpr std::size_t Batch = 256;

std::vector<std::string> MakeTexts(std::size_t count)
{
    std::vector<std::string> texts;
    texts.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        char text[TextChars + 24];
        std::snprintf(text, sizeof text, "host%03zu : line %09zu of a long chat...", i % 254 + 1, i);
        texts.emplace_back(text, TextChars);
    }
    return texts;
}

// The host the text names, 10.0.0.1 to 10.0.0.254.
std::uint32_t Sender(std::size_t i)
{
    return 0x0a000000u + std::uint32_t(i % 254 + 1);
}

void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

void ShowList(subnetchat::linux_qt::MessageList& list)
{
    // As ChatWindow shows it.
    QFont font = list.font();
    font.setPointSizeF(8.25);
    list.setFont(font);
    list.resize(265, 145);
    list.show();
    Settle();
}

void AppendProgram(subnetchat::linux_qt::MessageList& list, const std::vector<std::string>& texts)
{
    for (std::size_t at = 0; at < texts.size(); at += Batch) {
        const std::size_t end = std::min(texts.size(), at + Batch);
        for (std::size_t i = at; i < end; ++i)
            list.AddItem(std::string_view(texts[i]), Sender(i)); // as ChatWindow hands them over
        QCoreApplication::processEvents();
    }
    Settle();
}

[[gnu::noinline]] void AppendBaseline(QStringList& list, const std::vector<std::string>& texts)
{
    for (const auto& text : texts)
        list.append(QString::fromStdString(text));
}

double PaintNs(subnetchat::linux_qt::MessageList& list, int repeats)
{
    list.scrollToBottom();
    Settle();
    std::vector<std::int64_t> times;
    {
        const bench::Counted counted;
        for (int i = 0; i < repeats; ++i) {
            const std::int64_t start = bench::NowNs();
            list.viewport()->repaint();
            times.push_back(bench::NowNs() - start);
        }
    }
    std::sort(times.begin(), times.end());
    return double(times[times.size() / 2]);
}

constexpr std::size_t LongLineBytes = 65000;

std::string LongLine()
{
    std::string line = "host001 : ";
    while (line.size() < LongLineBytes)
        line += "the quick brown fox jumps over the lazy dog ";
    line.resize(LongLineBytes);
    return line;
}

// From the long line's arrival until it and the short one after it are painted.
template <typename Add>
std::int64_t LongLineNs(QAbstractItemView& view, Add add)
{
    const std::string line = LongLine();
    const int rows = view.model()->rowCount() + 2;
    const std::int64_t start = bench::NowNs();
    {
        const bench::Counted counted;
        add(std::string_view(line));
        add(std::string_view("host002 : hi"));
        while (view.model()->rowCount() < rows) // the program's list takes them in from the event loop
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        Settle();
        view.viewport()->repaint();
    }
    return bench::NowNs() - start;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_list MODE ITEMS\n");
        return 2;
    }
    const std::string mode = argv[1];
    const auto count = std::size_t(std::atoll(argv[2]));
    const std::vector<std::string> texts = MakeTexts(count);
    std::printf("text_bytes %zu\n", count * TextChars);

    if (mode == "append-baseline") {
        QStringList list;
        const std::int64_t start = bench::NowNs();
        {
            const bench::Counted counted;
            AppendBaseline(list, texts);
        }
        std::printf("append_ns %lld\n", static_cast<long long>(bench::NowNs() - start));
        std::printf("items %lld\n", static_cast<long long>(list.size()));
        return 0;
    }
    if (mode == "memory-baseline") {
        QStringList list;
        const long before = bench::ResidentKb();
        AppendBaseline(list, texts);
        std::printf("growth_bytes %ld\n", (bench::ResidentKb() - before) * 1024);
        return 0;
    }

    if (mode == "long-baseline") {
        QListWidget widget;
        QFont font = widget.font();
        font.setPointSizeF(8.25);
        widget.setFont(font);
        widget.resize(265, 145);
        widget.show();
        for (const auto& text : texts)
            widget.addItem(QString::fromStdString(text));
        Settle();
        const std::int64_t ns = LongLineNs(widget, [&](std::string_view line) {
            widget.addItem(QString::fromUtf8(line.data(), qsizetype(line.size())));
        });
        std::printf("long_ns %lld\n", static_cast<long long>(ns));
        std::printf("items %d\n", widget.count());
        return 0;
    }

    subnetchat::linux_qt::MessageList list;
    ShowList(list);
    if (mode == "append-program") {
        const std::int64_t start = bench::NowNs();
        {
            const bench::Counted counted;
            AppendProgram(list, texts);
        }
        std::printf("append_ns %lld\n", static_cast<long long>(bench::NowNs() - start));
    } else if (mode == "paint") {
        AppendProgram(list, texts);
        const int repeats = 50;
        std::printf("paint_ns %.0f\n", PaintNs(list, repeats));
        std::printf("repeats %d\n", repeats);
    } else if (mode == "long-program") {
        AppendProgram(list, texts);
        const std::int64_t ns = LongLineNs(list, [&](std::string_view line) { list.AddItem(line, Sender(1)); });
        std::printf("long_ns %lld\n", static_cast<long long>(ns));
    } else if (mode == "memory-program") {
        const long before = bench::ResidentKb();
        AppendProgram(list, texts);
        list.scrollToBottom();
        list.viewport()->repaint();
        Settle();
        std::printf("growth_bytes %ld\n", (bench::ResidentKb() - before) * 1024);
    } else {
        std::fprintf(stderr, "bench_list: unknown mode %s\n", mode.c_str());
        return 2;
    }
    std::printf("items %d\n", list.count());
    return 0;
}
