// The Win32 message list as users read it, in a ChatWindow on fake endpoints, driven by
// real input (SendInput) through the program's own dialog-key handling: rows copied by
// keys and by the context menu, as they are shown, and a long row read sideways by
// keys, the wheel and the scroll bar's arrows. Runs under Wine on Xvfb (run_under_wine.py).
#include "window/win32/chat_window.h"

#include "net/win32/utf16.h"
#include "window/texts.h"
#include "window/win32/clipboard.h"
#include "window/win32/handles.h"
#include "window/win32/message_list.h"
#include "window/win32/window_ids.h"

#include "tests/support/fake_endpoint.h"
#include "tests/support/long_lines.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace subnetchat::win32 {
namespace {

using subnetchat::testing::FakeEndpoint;
using subnetchat::testing::Repeated;

// The closing "end" makes a row cut short anywhere differ from the whole text in the copy case,
// which compares every character.
const std::string Long = "hostb : " + Repeated("the quick brown fox jumps ", 600) + "end";

// Each event is one half of a keystroke, so a caller must queue the matching up event too. The
// extended flag separates the arrow, Home, End and Insert keys from the numeric keypad keys that
// share their virtual codes.
INPUT KeyInput(WORD key, bool up)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    // The keys that have an extended code on a PC keyboard.
    if (key == VK_LEFT || key == VK_RIGHT || key == VK_HOME || key == VK_END || key == VK_INSERT || key == VK_APPS)
        input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    return input;
}

// A key pressed and released, with the modifiers held around it.
void Press(WORD key, std::vector<WORD> held = {})
{
    // The whole chord goes out in one SendInput call, so no other input can fall between its
    // events. Modifiers are released in reverse order, after the key. Nothing is handled here: the
    // events wait in the queue until the caller pumps messages.
    std::vector<INPUT> inputs;
    for (const WORD modifier : held)
        inputs.push_back(KeyInput(modifier, false));
    inputs.push_back(KeyInput(key, false));
    inputs.push_back(KeyInput(key, true));
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        inputs.push_back(KeyInput(*it, true));
    SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
}

// The screen point counts only with MOUSEEVENTF_ABSOLUTE; button and wheel events leave it out and
// happen where the pointer already is. A negative wheel delta comes in through data as its wrapped
// DWORD value.
INPUT MouseInput(DWORD flags, POINT screen = {}, DWORD data = 0)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.mouseData = data;
    if (flags & MOUSEEVENTF_ABSOLUTE) {
        // Absolute coordinates run from 0 to 65535 over the screen whatever its size. On a screen
        // 1024 pixels wide, x = 512 gives 512 * 65535 / 1023 = 32799, and the last pixel, 1023,
        // gives exactly 65535.
        input.mi.dx = LONG(screen.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1));
        input.mi.dy = LONG(screen.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1));
    }
    return input;
}

class MessageListReadingTest : public ::testing::Test {
protected:
    MessageListReadingTest()
    {
        auto receiver = std::make_unique<FakeEndpoint>();
        // The raw pointer is taken before the move, because the window then owns the endpoint; it
        // may be used only while form lives.
        receiveEndpoint = receiver.get();
        form = std::make_unique<ChatWindow>(std::make_unique<FakeEndpoint>(), std::move(receiver));
        EXPECT_FALSE(form->Load());
        form->Show(SW_SHOWNORMAL);
        list = GetDlgItem(form->Handle(), MessageListId);
        // SendInput reaches whatever has the keyboard focus in the foreground window, so both are
        // set before a test sends a key.
        SetForegroundWindow(form->Handle());
        SetFocus(list);
        Pump();
        // A known text to start from: the copy tests wait for the clipboard to stop holding it,
        // and one test checks that it stays.
        SetClipboardText(list, L"held before");
    }

    // What waits, through the program's dialog-key handling as in its message loop, and
    // what comes of it within a moment.
    void Pump(const std::function<bool()>& until = {})
    {
        // With a condition this is a limit of 5 seconds, cut short once the condition holds;
        // without one the full 150 ms are spent. Running out of time reports nothing, so the
        // caller must check the result itself.
        const ULONGLONG bound = GetTickCount64() + (until ? 5000 : 150);
        MSG message{};
        do {
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_APP + 1)
                    continue; // a send problem: a modal box would wait for a person
                // A message the dialog handling has taken must not be dispatched as well, or the
                // key would act twice.
                if (!form->HandleDialogKeys(message)) {
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                }
            }
            // Asked only once the queue is empty, so a condition that is true from the start still
            // lets input already queued be handled first.
            if (until && until())
                return;
            Sleep(5);
        } while (GetTickCount64() < bound);
    }

    // Waits for the list to hold exactly as many rows as were given, so it suits an empty list and
    // one call per test. A failed ASSERT here leaves only this helper, and the test goes on.
    void Arrive(const std::vector<std::string>& lines)
    {
        for (const std::string& line : lines)
            receiveEndpoint->Arrive(line, "10.77.0.20");
        Pump([&] { return SendMessageW(list, LB_GETCOUNT, 0, 0) == LRESULT(lines.size()); });
        ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), LRESULT(lines.size()));
    }

    // Where a row's text starts, on the screen.
    POINT RowPoint(int row) const
    {
        RECT place{};
        SendMessageW(list, LB_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&place));
        // A little in from the left edge and halfway down the row: a row from 16 to 32 is clicked
        // at 24. The row must be in view for the click to land on it.
        POINT at{place.left + 8, (place.top + place.bottom) / 2};
        ClientToScreen(list, &at);
        return at;
    }

    // The move comes first because the button events carry no position. Pumping afterwards lets
    // the selection settle before the next click or key.
    void Click(POINT screen, bool right = false, std::vector<WORD> held = {})
    {
        std::vector<INPUT> inputs;
        for (const WORD modifier : held)
            inputs.push_back(KeyInput(modifier, false));
        inputs.push_back(MouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, screen));
        inputs.push_back(MouseInput(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN));
        inputs.push_back(MouseInput(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP));
        for (auto it = held.rbegin(); it != held.rend(); ++it)
            inputs.push_back(KeyInput(*it, true));
        SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
        Pump();
    }

    [[nodiscard]] int Sideways() const { return GetScrollPos(list, SB_HORZ); }
    [[nodiscard]] int SidewaysEnd() const
    {
        SCROLLINFO bar{};
        bar.cbSize = sizeof bar;
        bar.fMask = SIF_ALL;
        GetScrollInfo(list, SB_HORZ, &bar);
        // The furthest position a scroll bar with a page can reach: with nMax 999 and a page of
        // 300 it is 700, not 999.
        return bar.nMax - int(bar.nPage) + 1;
    }
    [[nodiscard]] int CharacterWidth() const
    {
        HDC dc = GetDC(list);
        // A fresh device context has the system's font, so the list's own is selected before
        // measuring. The average width is the unit in which the tests count sideways steps.
        const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0)));
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(list, dc);
        return int(metrics.tmAveCharWidth);
    }

    std::unique_ptr<ChatWindow> form;
    FakeEndpoint* receiveEndpoint = nullptr;
    HWND list = nullptr;
};

struct CopyCase {
    const char* name;
    std::vector<std::string> lines;
    // Row 0 has no negative form, so it can't be clicked with Shift; 1000 is row 0 with Ctrl.
    std::vector<int> clicked; // rows; a negative one with Shift, from 1000 with Ctrl
    WORD copyKey;
    std::wstring copied;
};

class CopyTest : public MessageListReadingTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyTest, theSelectedRowsAreCopiedAsShownOneALine)
{
    Arrive(GetParam().lines);
    // For {0, -2}, a plain click on row 0 sets the anchor and a Shift click on row 2 extends the
    // selection over rows 0 to 2.
    for (const int row : GetParam().clicked) {
        if (row < 0)
            Click(RowPoint(-row), false, {VK_SHIFT});
        else if (row >= 1000)
            Click(RowPoint(row - 1000), false, {VK_CONTROL});
        else
            Click(RowPoint(row));
    }
    Press(GetParam().copyKey, {VK_CONTROL});
    // Any change ends the wait, not just the expected text, so a wrong copy fails at once with
    // what was really copied.
    Pump([&] { return ClipboardText(list) != L"held before"; });
    EXPECT_EQ(ClipboardText(list), GetParam().copied);
}

const std::vector<std::string> Three = {"hostb : one", "hostc : 10.77.0.30", "hostb : three"};

// The control character row is built with its length, 12, because it holds a zero byte that would
// otherwise end it. Each mark is U+2400 plus the character's code, so a tab, 9, becomes U+2409.
// The Ctrl click case picks row 2 before row 0 and still expects row 0 first.
INSTANTIATE_TEST_SUITE_P(Rows, CopyTest,
    ::testing::Values(
        CopyCase{"oneRowByCtrlC", Three, {1}, 'C', L"hostc : 10.77.0.30"},
        CopyCase{"oneRowByCtrlInsert", Three, {1}, VK_INSERT, L"hostc : 10.77.0.30"},
        CopyCase{"aRunByShiftClick", Three, {0, -2}, 'C', L"hostb : one\r\nhostc : 10.77.0.30\r\nhostb : three"},
        CopyCase{"pickedByCtrlClickInTheListsOrder", Three, {2, 1000}, 'C', L"hostb : one\r\nhostb : three"},
        CopyCase{"controlCharactersAsTheirMarks", {std::string("a\tb\0c\x1b[2Jd\ne", 12)}, {0}, 'C',
                 L"a\u2409b\u2400c\u241b[2Jd\u240ae"},
        // مرحبا in Windows-1256, listed and copied as Unicode Arabic.
        CopyCase{"arabicOfAnOlderPeer", {"hostb : \xe3\xd1\xcd\xc8\xc7"}, {0}, 'C',
                 L"hostb : \u0645\u0631\u062d\u0628\u0627"},
        CopyCase{"aLongRowWhole", {Long}, {0}, 'C', ToUtf16(Long)}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(MessageListReadingTest, nothingSelectedTheClipboardKeepsWhatItHolds)
{
    Arrive(Three);
    Press('C', {VK_CONTROL});
    // There is no change to wait for when nothing should happen, so this takes the fixed short
    // wait.
    Pump();
    EXPECT_EQ(ClipboardText(list), L"held before");
    EXPECT_EQ(SendMessageW(list, LB_GETSELCOUNT, 0, 0), 0);
}

// What the menu on show held, and the key then pressed in it.
struct MenuSeen {
    std::vector<std::wstring> items;
    std::vector<bool> enabled;
    // Set by the test before the timer starts; the two lists are filled by the timer procedure.
    WPARAM key = 0;
};
// A timer procedure is given no pointer of the caller's, so the test's record is reached through
// this. It is set before the timer starts and cleared before the record goes out of scope.
MenuSeen* menuSeen = nullptr;

// Runs from the message loop, including the menu's own loop while a menu is open, which is how a
// test can read and answer a menu that holds up its thread. It tries again at each tick until a
// menu is visible.
void CALLBACK ReadMenuThenPress(HWND, UINT, UINT_PTR timer, DWORD)
{
    // "#32768" is the system's window class for popup menus.
    HWND popup = FindWindowW(L"#32768", nullptr);
    if (!menuSeen || !popup || !IsWindowVisible(popup))
        return; // not yet on show
    // Stopped before anything is read, so that a later tick can't add the items a second time.
    KillTimer(nullptr, timer);
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
    // A separator would count as an item with empty text, so comparing the whole list also shows
    // that there is none.
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[128] = {};
        GetMenuStringW(menu, UINT(i), text, 128, MF_BYPOSITION);
        menuSeen->items.emplace_back(text);
        menuSeen->enabled.push_back((GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_GRAYED) == 0);
    }
    Press(WORD(menuSeen->key));
}

struct MenuCase {
    const char* name;
    const char* opened; // right-click, Shift+F10, Menu
    WPARAM chosen;      // the key pressed in the menu: its items' accelerators
    std::wstring copied;
};

class ContextMenuTest : public MessageListReadingTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(ContextMenuTest, offersCopyAndSelectAllForTheRowItIsFor)
{
    Arrive({"hostb : one", "hostc : two", "hostb : three"});
    MenuSeen seen;
    seen.key = GetParam().chosen;
    menuSeen = &seen;
    // Started before the menu is opened, because the thread then stays in the menu's loop until
    // the procedure presses a key.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, &ReadMenuThenPress);
    const std::string opened = GetParam().opened;
    if (opened == "right-click") {
        Click(RowPoint(1), true); // selects the row it is on, as the menu is for it
    } else {
        // The keyboard ways open the menu for the current row, so row 1 is selected first. Press
        // only queues the key; the menu opens while the messages are pumped below.
        Click(RowPoint(1));
        if (opened == "Menu")
            Press(VK_APPS);
        else
            Press(VK_F10, {VK_SHIFT});
    }
    Pump([&] { return !seen.items.empty(); });
    // Needed when no menu appeared and the timer still runs; for a timer already stopped it does
    // nothing. Both steps come before the ASSERT, whose early return would otherwise leave the
    // timer a pointer to a dead record.
    KillTimer(nullptr, timer);
    menuSeen = nullptr;
    ASSERT_EQ(seen.items, (std::vector<std::wstring>{L"&Copy\tCtrl+C", L"Select &All\tCtrl+A"}));
    EXPECT_EQ(seen.enabled, (std::vector<bool>{true, true}));
    // Select All changes only the selection, so the rows are copied by a separate Ctrl+C once all
    // three are selected.
    if (GetParam().chosen == 'A') {
        Pump([&] { return SendMessageW(list, LB_GETSELCOUNT, 0, 0) == 3; });
        Press('C', {VK_CONTROL});
    }
    Pump([&] { return ClipboardText(list) != L"held before"; });
    EXPECT_EQ(ClipboardText(list), GetParam().copied);
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
    HWND popup = FindWindowW(L"#32768", nullptr);
    EXPECT_FALSE(popup && IsWindowVisible(popup)) << "one menu, gone";
}

INSTANTIATE_TEST_SUITE_P(Ways, ContextMenuTest,
    ::testing::Values(
        MenuCase{"rightClickCopy", "right-click", 'C', L"hostc : two"},
        MenuCase{"shiftF10Copy", "Shift+F10", 'C', L"hostc : two"},
        MenuCase{"menuKeyCopy", "Menu", 'C', L"hostc : two"},
        MenuCase{"rightClickSelectAll", "right-click", 'A', L"hostb : one\r\nhostc : two\r\nhostb : three"},
        MenuCase{"menuKeySelectAll", "Menu", 'A', L"hostb : one\r\nhostc : two\r\nhostb : three"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(MessageListMenuTest, speaksTheUsersLanguageAndOffersNoCopyWithNothingSelected)
{
    const WindowHandle parent(CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 400,
                                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(parent);
    // The list is made directly on a plain parent, without a ChatWindow, so that the test can
    // choose the language.
    MessageList list(parent.get(), Language::Arabic);
    list.AddItem("hostb : one");
    SetForegroundWindow(parent.get());
    SetFocus(list.Handle());
    MenuSeen seen;
    // Escape closes the menu without choosing anything; only what it offered matters here.
    seen.key = VK_ESCAPE;
    menuSeen = &seen;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, &ReadMenuThenPress);
    Press(VK_APPS);
    const ULONGLONG bound = GetTickCount64() + 5000;
    MSG message{};
    while (seen.items.empty() && GetTickCount64() < bound) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(5);
    }
    KillTimer(nullptr, timer);
    menuSeen = nullptr;
    EXPECT_EQ(seen.items, (std::vector<std::wstring>{ToUtf16(Say(Language::Arabic, TextId::CopyRows)) + L"\tCtrl+C",
                                                      ToUtf16(Say(Language::Arabic, TextId::SelectAllRows)) + L"\tCtrl+A"}));
    // The comparison above takes its texts from Say as well, so it would also hold if Say gave
    // English; this rules that out.
    EXPECT_NE(seen.items.front().substr(0, 5), L"&Copy");
    EXPECT_EQ(seen.enabled, (std::vector<bool>{false, true}));
}

struct SidewaysCase {
    const char* name;
    std::vector<std::pair<WORD, std::vector<WORD>>> keys;
    int characters; // from the start, or from the end when negative or atEnd
    bool atEnd;
};

class SidewaysKeysTest : public MessageListReadingTest, public ::testing::WithParamInterface<SidewaysCase> {};

TEST_P(SidewaysKeysTest, aLongRowIsReadSidewaysAndTheCurrentRowStays)
{
    Arrive({"hostb : hi", Long, "hostb : ok"});
    Click(RowPoint(1));
    // Without a real distance to scroll, the cases that go to the end could pass with nothing
    // moved.
    ASSERT_GT(SidewaysEnd(), 1000) << "the long row is wider than the list";
    for (const auto& [key, held] : GetParam().keys)
        Press(key, held);
    // atEnd alone chooses where counting starts. With the end at 5000 and characters 7 wide, End
    // then Left expects 5000 - 7 = 4993, and three presses of Right expect 21.
    const int expected = (GetParam().atEnd ? SidewaysEnd() : 0) + GetParam().characters * CharacterWidth();
    Pump([&] { return Sideways() == expected; });
    EXPECT_EQ(Sideways(), expected);
    EXPECT_EQ(SendMessageW(list, LB_GETCARETINDEX, 0, 0), 1);
    EXPECT_EQ(SendMessageW(list, LB_GETSELCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);

    // Arrivals then move nothing.
    const int shown = Sideways();
    // Sent straight to the endpoint, since the fixture's Arrive would wait for a count of 1 while
    // the list goes from 3 rows to 4.
    receiveEndpoint->Arrive("hostb : " + std::string(400, 'x'), "10.77.0.20");
    Pump([&] { return SendMessageW(list, LB_GETCOUNT, 0, 0) == 4; });
    EXPECT_EQ(Sideways(), shown);
    EXPECT_EQ(SendMessageW(list, LB_GETCARETINDEX, 0, 0), 1);
}

INSTANTIATE_TEST_SUITE_P(Keys, SidewaysKeysTest,
    ::testing::Values(
        SidewaysCase{"right", {{VK_RIGHT, {}}}, 1, false},
        SidewaysCase{"rightThreeTimes", {{VK_RIGHT, {}}, {VK_RIGHT, {}}, {VK_RIGHT, {}}}, 3, false},
        SidewaysCase{"rightThenLeft", {{VK_RIGHT, {}}, {VK_LEFT, {}}}, 0, false},
        SidewaysCase{"leftAtTheStart", {{VK_LEFT, {}}}, 0, false},
        SidewaysCase{"end", {{VK_END, {}}}, 0, true},
        SidewaysCase{"shiftEnd", {{VK_END, {VK_SHIFT}}}, 0, true},
        SidewaysCase{"endThenLeft", {{VK_END, {}}, {VK_LEFT, {}}}, -1, true},
        SidewaysCase{"endThenHome", {{VK_END, {}}, {VK_HOME, {}}}, 0, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(MessageListReadingTest, ctrlRightGoesAPageAndCtrlEndStillGoesToTheLastRow)
{
    Arrive({"hostb : hi", Long, "hostb : ok"});
    Click(RowPoint(1));
    RECT client{};
    GetClientRect(list, &client);
    Press(VK_RIGHT, {VK_CONTROL});
    Pump([&] { return Sideways() > 0; });
    // A page may differ from the visible width by up to one character either way: with 480 pixels
    // and characters 7 wide, 473 to 487 pass.
    EXPECT_GE(Sideways(), client.right - CharacterWidth());
    EXPECT_LE(Sideways(), client.right + CharacterWidth());
    Press(VK_END, {VK_CONTROL});
    Pump([&] { return SendMessageW(list, LB_GETCARETINDEX, 0, 0) == 2; });
    EXPECT_EQ(SendMessageW(list, LB_GETCARETINDEX, 0, 0), 2);
}

TEST_F(MessageListReadingTest, theScrollBarsArrowsMoveACharacter)
{
    Arrive({Long});
    // A click on the right arrow of the list box's own scroll bar, at its right end.
    RECT frame{};
    GetWindowRect(list, &frame);
    const int edge = GetSystemMetrics(SM_CXEDGE);
    // The middle of the arrow, counted in from the window's outer corner past its border: right
    // edge 500, border 2 and arrow width 16 give 490. This relies on no vertical scroll bar taking
    // up the corner.
    const POINT arrow{frame.right - edge - GetSystemMetrics(SM_CXHSCROLL) / 2,
                      frame.bottom - edge - GetSystemMetrics(SM_CYHSCROLL) / 2};
    Click(arrow);
    // Waits for any movement and then checks its exact size, so a step that is too long fails too.
    Pump([&] { return Sideways() > 0; });
    EXPECT_EQ(Sideways(), CharacterWidth());
    Click(arrow);
    Pump([&] { return Sideways() > CharacterWidth(); });
    EXPECT_EQ(Sideways(), 2 * CharacterWidth());
}

struct WheelCase {
    const char* name;
    DWORD flags;
    // For the wheel, negative is towards the user, which with Shift means to the right; for a
    // tilt, positive is to the right.
    int delta;
    bool shift;
    int notches; // to the right
};

class SidewaysWheelTest : public MessageListReadingTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(SidewaysWheelTest, shiftAndTheWheelOrATiltScrollSideways)
{
    Arrive({"hostb : hi", Long, "hostb : ok"});
    POINT middle{100, 40};
    ClientToScreen(list, &middle);
    std::vector<INPUT> inputs;
    if (GetParam().shift)
        inputs.push_back(KeyInput(VK_SHIFT, false));
    // The pointer is put over the list first, since wheel input may go to the window under it
    // rather than to the one with the focus.
    inputs.push_back(MouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, middle));
    inputs.push_back(MouseInput(GetParam().flags, {}, DWORD(GetParam().delta)));
    if (GetParam().shift)
        inputs.push_back(KeyInput(VK_SHIFT, true));
    SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
    // The default of 3 stands if the setting can't be read. One notch with characters 7 wide is
    // then expected to move 1 * 3 * 7 = 21 pixels.
    UINT characters = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLCHARS, 0, &characters, 0);
    const int expected = GetParam().notches * int(characters) * CharacterWidth();
    // An expected 0 is true before anything has moved, so those cases take the fixed wait to give
    // an unwanted scroll time to show.
    if (expected != 0)
        Pump([&] { return Sideways() == expected; });
    else
        Pump(); // input sent is in the queue at once
    EXPECT_EQ(Sideways(), expected);
    EXPECT_EQ(SendMessageW(list, LB_GETSELCOUNT, 0, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Wheels, SidewaysWheelTest,
    ::testing::Values(
        WheelCase{"shiftAndTheWheelDown", MOUSEEVENTF_WHEEL, -WHEEL_DELTA, true, 1},
        WheelCase{"shiftAndTheWheelUpAtTheStart", MOUSEEVENTF_WHEEL, WHEEL_DELTA, true, 0},
        WheelCase{"aTiltToTheRight", MOUSEEVENTF_HWHEEL, WHEEL_DELTA, false, 1},
        WheelCase{"theWheelAloneScrollsRowsNotSideways", MOUSEEVENTF_WHEEL, -WHEEL_DELTA, false, 0}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace subnetchat::win32
