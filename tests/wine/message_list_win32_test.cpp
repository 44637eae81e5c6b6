// The Win32 message list in a ChatWindow on fake endpoints: every row can be scrolled to its
// end whatever came after it, and assistive technology hears of each new item. Runs
// under Wine on Xvfb (run_under_wine.py).
#include "window/win32/chat_window.h"
#include "window/win32/message_list.h"

#include "net/win32/utf16.h"
#include "window/shown_line.h"
#include "window/win32/fonts.h"
#include "window/win32/window_ids.h"

#include "tests/support/fake_endpoint.h"
#include "tests/support/long_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace subnetchat::win32 {
namespace {

using subnetchat::testing::FakeEndpoint;
using subnetchat::testing::Flood;
using subnetchat::testing::Repeated;

// The WinEvents of this process, as a screen reader's hook gets them.
std::vector<std::pair<HWND, LONG>>* created = nullptr;

void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD)
{
    if (created && event == EVENT_OBJECT_CREATE && object == OBJID_CLIENT)
        created->emplace_back(window, child);
}

class MessageListWin32Test : public ::testing::Test {
protected:
    MessageListWin32Test()
    {
        auto receiver = std::make_unique<FakeEndpoint>();
        receiveEndpoint = receiver.get();
        form = std::make_unique<ChatWindow>(std::make_unique<FakeEndpoint>(), std::move(receiver));
        EXPECT_FALSE(form->Load());
        form->Show(SW_SHOWNORMAL);
        list = GetDlgItem(form->Handle(), MessageListId);
        created = &events;
        hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr, &OnWinEvent,
                               GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    }

    ~MessageListWin32Test() override
    {
        UnhookWinEvent(hook);
        created = nullptr;
    }

    // Until the list has drawn what came (it waits while messages do) and the events are in.
    void Pump()
    {
        const ULONGLONG until = GetTickCount64() + 400;
        MSG message{};
        while (GetTickCount64() < until) {
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == ShowProblemsMessage)
                    continue; // a send problem: a modal box would wait for a person
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            Sleep(5);
        }
    }

    void Arrive(const std::vector<std::string>& lines)
    {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            receiveEndpoint->Arrive(lines[i], "10.77.0.20");
            if (i % 256 == 255)
                Pump();
        }
        Pump();
    }

    // How wide GDI draws a row in the list's font.
    int Drawn(const std::string& utf8) const
    {
        const std::wstring row = ToUtf16(ShownLine(utf8));
        HDC dc = GetDC(list);
        const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0)));
        SIZE size{};
        GetTextExtentPoint32W(dc, row.c_str(), int(row.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(list, dc);
        return int(size.cx);
    }

    [[nodiscard]] int Extent() const { return int(SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0)); }

    std::unique_ptr<ChatWindow> form;
    FakeEndpoint* receiveEndpoint = nullptr;
    HWND list = nullptr;
    HWINEVENTHOOK hook = nullptr;
    std::vector<std::pair<HWND, LONG>> events;
};

struct WidthCase {
    const char* name;
    std::vector<std::string> lines;
};

class LongRowsTest : public MessageListWin32Test, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(LongRowsTest, theListScrollsSidewaysToTheEndOfItsWidestRow)
{
    const std::vector<std::string>& lines = GetParam().lines;
    Arrive(lines);
    ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), LRESULT(lines.size()));
    EXPECT_NE(GetWindowLongPtrW(list, GWL_STYLE) & WS_HSCROLL, 0);

    int widest = 0;
    for (const std::string& line : lines)
        widest = std::max(widest, Drawn(line));
    RECT client{};
    GetClientRect(list, &client);
    ASSERT_GT(widest, client.right) << "a row wider than the list";
    // As far as the widest row, and a margin of about a character, no further.
    EXPECT_GE(Extent(), widest);
    EXPECT_LE(Extent(), widest + 16);

    // Scrolled to its right end, the widest row's end is in view.
    SendMessageW(list, WM_HSCROLL, MAKEWPARAM(SB_RIGHT, 0), 0);
    Pump();
    SCROLLINFO bar{};
    bar.cbSize = sizeof bar;
    bar.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(list, SB_HORZ, &bar));
    EXPECT_GE(bar.nPos + client.right, widest);
}

INSTANTIATE_TEST_SUITE_P(Rows, LongRowsTest,
    ::testing::Values(
        WidthCase{"aLongLineThenAShortOne", {"hostb : " + Repeated("the quick brown fox jumps ", 300), "hostb : hi"}},
        WidthCase{"shortLongShort", {"hostb : hi", "hostb : " + Repeated("over the lazy dog ", 300), "hostb : ok"}},
        WidthCase{"aLongLineAmidAFlood",
                  [] {
                      std::vector<std::string> lines = Flood(2000);
                      lines.insert(lines.begin() + 1000, "hostb : " + Repeated("W", 200));
                      return lines;
                  }()},
        WidthCase{"controlCharactersAsTheirMarks", {"hostb : " + Repeated(std::string("\t\n\r\x1b", 4) + "ab", 240), "hostb : hi"}},
        WidthCase{"arabic", {"hostb : " + Repeated("\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 ", 400), "hostb : hi"}},
        WidthCase{"sixtyFiveThousandBytes", {Repeated("hostb : a long line ", 65000), "hostb : hi"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(MessageListWin32Test, atAnotherDpiTheWidestRowIsMeasuredAgainInItsFont)
{
    const std::string line = "hostb : " + Repeated("wide ", 300);
    Arrive({line, "hostb : hi"});
    const int before = Extent();
    ASSERT_GE(before, Drawn(line));
    FontHandle twice = ListFont(192);
    const auto previous = reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0));
    RECT suggested{0, 0, 1000, 800};
    SendMessageW(form->Handle(), WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
    Pump();
    EXPECT_NE(reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)), previous);
    EXPECT_GE(Extent(), Drawn(line));
    EXPECT_GT(Extent(), before * 3 / 2);
}

TEST_F(MessageListWin32Test, eachNewItemIsToldToAssistiveTechnology)
{
    Arrive({"hostb : one", "hostb : two", "hostb : three"});
    std::vector<LONG> children;
    for (const auto& [window, child] : events) {
        if (window == list)
            children.push_back(child);
    }
    EXPECT_EQ(children, (std::vector<LONG>{1, 2, 3}));
}

TEST_F(MessageListWin32Test, ofAFloodInOneBatchTheLastFewAreTold)
{
    for (const std::string& line : Flood(1000))
        receiveEndpoint->Arrive(line, "10.77.0.20");
    Pump();
    std::vector<LONG> children;
    for (const auto& [window, child] : events) {
        if (window == list)
            children.push_back(child);
    }
    ASSERT_FALSE(children.empty());
    EXPECT_EQ(children.back(), 1000);
    EXPECT_TRUE(std::is_sorted(children.begin(), children.end()));
    EXPECT_EQ(std::adjacent_find(children.begin(), children.end()), children.end()) << "no item told twice";
    // Told by the program, the last few; by a list box that tells of each item itself, each.
    if (children.size() != 1000u) {
        EXPECT_LE(children.size(), 64u);
    }
}

// Past its budget the list box loses the flooding host's oldest rows, another host's none,
// and where they were a row says how many: in both rebuilding and deleting row by row.
struct BudgetCase {
    const char* name;
    int every;  // after so many of the flood's lines,
    int shorts; // so many short lines
};

class BudgetTest : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(BudgetTest, aFloodLosesItsOwnOldestRowsAndARowSaysSo)
{
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(parent);
    {
        MessageList messages(parent, Language::English, 3 << 20); // a million bytes of rows
        const std::string big(60000, 'x');
        std::vector<std::string> shorts;
        for (int i = 0; i < 200; ++i) {
            messages.AddItem("flood : " + std::to_string(i) + " " + big, 0x0a4d0115);
            for (int n = 0; i % GetParam().every == 0 && n < GetParam().shorts; ++n) {
                shorts.push_back("hostb : line " + std::to_string(shorts.size()));
                messages.AddItem(shorts.back(), 0x0a4d0116);
            }
        }
        const HWND box = messages.Handle();
        const int count = int(SendMessageW(box, LB_GETCOUNT, 0, 0));
        ASSERT_GT(count, 0);
        ASSERT_LT(count, 200 + int(shorts.size()));
        std::vector<std::string> fromB;
        int floods = 0;
        std::wstring text;
        for (int row = 0; row < count; ++row) {
            text.resize(std::size_t(SendMessageW(box, LB_GETTEXTLEN, WPARAM(row), 0)) + 1);
            text.resize(std::size_t(SendMessageW(box, LB_GETTEXT, WPARAM(row), reinterpret_cast<LPARAM>(text.data()))));
            const std::string utf8 = ToUtf8(text);
            // The row of the program's own is drawn in italics, which its item data asks for.
            EXPECT_EQ(SendMessageW(box, LB_GETITEMDATA, WPARAM(row), 0), row == 0 ? 1 : 0) << "row " << row;
            if (row == 0)
                EXPECT_EQ(utf8.find(" lines from 10.77.1.21 were removed here, the oldest first"), utf8.find(' ')) << utf8;
            else if (utf8.starts_with("hostb"))
                fromB.push_back(utf8);
            else
                floods += utf8.starts_with("flood") ? 1 : 0;
        }
        EXPECT_EQ(fromB, shorts);
        EXPECT_EQ(floods + 1 + int(fromB.size()), count);
    }
    DestroyWindow(parent);
}

INSTANTIATE_TEST_SUITE_P(Rows, BudgetTest,
    // Few rows left: the list box is filled anew; many: the rows removed are deleted.
    ::testing::Values(BudgetCase{"fewShortLines", 20, 1}, BudgetCase{"manyShortLines", 1, 10}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace subnetchat::win32
