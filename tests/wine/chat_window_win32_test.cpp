// The Win32 ChatWindow in this process, on fake endpoints: what it draws and what its
// controls do. Runs under Wine on Xvfb (run_under_wine.py).
#include "window/win32/chat_window.h"

#include "net/win32/utf16.h"
#include "window/chat_window_layout.h"
#include "window/win32/window_ids.h"

#include "tests/support/fake_endpoint.h"
#include "tests/support/rect_printer.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <optional>
#include <utility>
#include <vector>

namespace subnetchat::win32 {
namespace {

using subnetchat::testing::FakeEndpoint;

// Upper bound on what one Pump takes from the queue, so a window that keeps causing new messages
// cannot hang a case. A skipped problem message counts as a round too.
constexpr int MessageRounds = 100;
constexpr int SystemDpi = 96; // run_under_wine.py's Xvfb

// What a control is expected to be: its dialog id, its window class, and its place in twips, which
// the cases turn into pixels for the dpi they check.
struct Place {
    int id;
    const char* className;
    Rect twips;
};

const Place Controls[] = {{InputBoxId, "Edit", ChatWindowTwips.inputBox},
                          {SendButtonId, "Button", ChatWindowTwips.sendButton},
                          {MessageListId, "ListBox", ChatWindowTwips.messageList}};

// Holds one ChatWindow on two fake endpoints. The constructor only builds it; a case calls
// LoadAndShow before it looks up a control, and then drives the window by messages and the
// endpoints by the raw pointers below.
class ChatWindowWin32Test : public ::testing::Test {
protected:
    ChatWindowWin32Test() { NewForm(); }

    void NewForm()
    {
        // The old window goes before a new one is built. Assigning over it would construct the
        // second while the first still lived.
        form.reset();
        auto sender = std::make_unique<FakeEndpoint>();
        auto receiver = std::make_unique<FakeEndpoint>();
        // Taken before the moves below, which leave sender and receiver empty. Both pointers are
        // replaced with each new form, so a copy kept from an earlier one must not be used.
        sendEndpoint = sender.get();
        receiveEndpoint = receiver.get();
        form = std::make_unique<ChatWindow>(std::move(sender), std::move(receiver));
    }

    void LoadAndShow()
    {
        // A Load that worked gives a value that tests false. A failed assertion returns from this
        // helper only, not from the case that called it.
        ASSERT_FALSE(form->Load());
        form->Show(SW_SHOWNORMAL);
    }

    HWND Control(int id) const { return GetDlgItem(form->Handle(), id); }

    // Where a control stands in the chat window's client area, in pixels.
    Rect Where(int id) const
    {
        RECT r{};
        GetWindowRect(Control(id), &r);
        // A RECT is passed as two points, hence the 2: both corners go from screen to client
        // coordinates in one call.
        MapWindowPoints(HWND_DESKTOP, form->Handle(), reinterpret_cast<POINT*>(&r), 2);
        return {.left = r.left, .top = r.top, .width = r.right - r.left, .height = r.bottom - r.top};
    }

    std::wstring Text(int id) const
    {
        // Room for 511 characters and the terminator; GetWindowTextW cuts longer text.
        wchar_t text[512] = {};
        GetWindowTextW(Control(id), text, 512);
        return text;
    }

    std::vector<std::wstring> Items() const
    {
        std::vector<std::wstring> items;
        const auto count = SendMessageW(Control(MessageListId), LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            // LB_GETTEXTLEN leaves out the terminator that LB_GETTEXT writes, so one more
            // character is reserved and the resize drops it again: "hostb : one" takes a buffer of
            // 12 and ends as 11.
            std::wstring item(std::size_t(SendMessageW(Control(MessageListId), LB_GETTEXTLEN, WPARAM(i), 0)) + 1, L'\0');
            item.resize(std::size_t(
                SendMessageW(Control(MessageListId), LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item.data()))));
            items.push_back(item);
        }
        return items;
    }

    // Dispatches what is waiting, through the same dialog-key handling as the real loop.
    void Pump()
    {
        MSG message{};
        // Takes messages for every window of this thread, and WM_QUIT as well, so a case that
        // wants the quit status asks QuitStatus before it pumps.
        for (int i = 0; i < MessageRounds && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
            if (message.message == ShowProblemsMessage) {
                ++problemsPosted;
                continue; // a modal box would wait for a person
            }
            if (!form->HandleDialogKeys(message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    }

    // Hands a key press to the window as the message loop would, without posting it. The dialog
    // handling gets it first; only a key it leaves alone is translated and dispatched. The default
    // flags stand for a repeat count of one.
    void Key(HWND to, UINT virtualKey, LPARAM flags = 1)
    {
        MSG down{to, WM_KEYDOWN, virtualKey, flags, 0, {}};
        if (!form->HandleDialogKeys(down)) {
            TranslateMessage(&down);
            DispatchMessageW(&down);
        }
        // TranslateMessage posts a WM_CHAR rather than sending it, and handling the key may post
        // more; all of that is done before the caller checks anything.
        Pump();
    }

    // One entry for each datagram recorded, not for each line: a line sent to a /24 network gives
    // 254 equal entries.
    std::vector<std::string> SentPayloads() const
    {
        std::vector<std::string> payloads;
        for (const auto& s : sendEndpoint->sent)
            payloads.push_back(s.bytes);
        return payloads;
    }

    // A line that waits for room in the socket, typed and sent.
    void QueueALine()
    {
        LoadAndShow();
        // The fake returns this status before it records anything, so sent stays empty however
        // often the window tries. It holds until the case clears decide.
        sendEndpoint->decide = [](const std::string&) -> SendResult { return {SendStatus::WouldBlock, {}}; };
        SetWindowTextW(Control(InputBoxId), L"last words");
        Key(Control(InputBoxId), VK_RETURN);
        ASSERT_EQ(Text(InputBoxId), L"") << "the line left the box";
        ASSERT_TRUE(sendEndpoint->sent.empty());
    }

    // The status WM_QUIT ends the message loop with, when one was posted.
    static std::optional<int> QuitStatus()
    {
        // The message is removed as it is read, so a second call gives nothing and a later round
        // does not see an earlier window's status.
        MSG message{};
        if (!PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
            return std::nullopt;
        return int(message.wParam);
    }

    // The form was given ownership of both endpoints; these pointers only let a case script and
    // inspect them.
    FakeEndpoint* sendEndpoint = nullptr;
    FakeEndpoint* receiveEndpoint = nullptr;
    std::unique_ptr<ChatWindow> form;
    // Counted by Pump alone, so a problem shows up here only after a Pump, such as the one that
    // ends Key.
    int problemsPosted = 0;
};

// The socket has room again: its event, as the message loop would dispatch it.
FakeEndpoint* socketWithRoom = nullptr;

// Runs as a thread timer's procedure, so it is called only when some loop on this thread
// dispatches WM_TIMER. socketWithRoom must be set before the timer starts.
void CALLBACK RoomAgain(HWND, UINT, UINT_PTR timer, DWORD)
{
    // A timer repeats until it is killed. The refusal is lifted before SendReady, or the window's
    // new attempt would be turned away again.
    KillTimer(nullptr, timer);
    socketWithRoom->decide = nullptr;
    socketWithRoom->SendReady();
}

TEST_F(ChatWindowWin32Test, theWindowAndItsControlsStandWhereTheLayoutPutsThem)
{
    LoadAndShow();
    wchar_t caption[32] = {};
    GetWindowTextW(form->Handle(), caption, 32);
    EXPECT_STREQ(caption, L"Form1");
    RECT client{};
    GetClientRect(form->Handle(), &client);
    // GetClientRect sets left and top to 0, so right and bottom are the width and height.
    EXPECT_EQ(client.right, ToPixels(ChatWindowTwips.client.width, SystemDpi));
    EXPECT_EQ(client.bottom, ToPixels(ChatWindowTwips.client.height, SystemDpi));

    for (const Place& place : Controls) {
        HWND control = Control(place.id);
        ASSERT_TRUE(control) << place.className;
        wchar_t className[32] = {};
        GetClassNameW(control, className, 32);
        EXPECT_EQ(ToUtf8(className), place.className);
        EXPECT_EQ(Where(place.id), ToPixels(place.twips, SystemDpi)) << place.className;
    }
    EXPECT_EQ(Text(SendButtonId), L"Send");
}

// The tooltip control over Send, as Windows' tooltips and screen readers find it.
struct TipSearch {
    // The window whose tooltip is wanted goes in, and the first match comes out; found stays null
    // when there is none.
    HWND form;
    HWND found = nullptr;
};

// A tooltip is a top-level window owned by the form, not a child of it, so it is known by its
// class and owner together. Returning FALSE once one is found stops the enumeration.
BOOL CALLBACK FindTip(HWND window, LPARAM lParam)
{
    auto& search = *reinterpret_cast<TipSearch*>(lParam);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (std::wstring_view(className) == TOOLTIPS_CLASSW && GetWindow(window, GW_OWNER) == search.form)
        search.found = window;
    return !search.found;
}

HWND SendTipOf(HWND form)
{
    TipSearch search{form};
    EnumThreadWindows(GetCurrentThreadId(), FindTip, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The windows whose help text screen readers were told had changed; a hook's procedure
// takes no object, so the case holds the list for it while it runs.
std::vector<HWND>* helpChanges = nullptr;

// Lets through only a change to a window itself, not to an item within it, and only while a case
// has lent its list.
void CALLBACK HearHelpChange(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD)
{
    if (helpChanges && event == EVENT_OBJECT_HELPCHANGE && object == OBJID_CLIENT && child == CHILDID_SELF)
        helpChanges->push_back(window);
}

TEST_F(ChatWindowWin32Test, sendsTooltipFollowsTheNetworkAndScreenReadersAreTold)
{
    LoadAndShow();
    // Empties the queue before the hook is set, so that what loading the window left behind is
    // handled first.
    Pump();
    HWND tip = SendTipOf(form->Handle());
    ASSERT_TRUE(tip);
    ASSERT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    ASSERT_TRUE(SendMessageW(tip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool)));
    EXPECT_EQ(tool.uId, reinterpret_cast<UINT_PTR>(Control(SendButtonId)));
    // With this flag uId is a window handle and not a plain number, which ties the tip to the
    // button itself.
    EXPECT_TRUE(tool.uFlags & TTF_IDISHWND);

    // Asks the tooltip control afresh each time. A tool is identified by its owner window and its
    // uId together, and the text is copied into the caller's buffer of 256 characters.
    const auto tipText = [&] {
        wchar_t text[256] = {};
        TTTOOLINFOW asked{};
        asked.cbSize = sizeof asked;
        asked.hwnd = form->Handle();
        asked.uId = reinterpret_cast<UINT_PTR>(Control(SendButtonId));
        asked.lpszText = text;
        SendMessageW(tip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&asked));
        return std::wstring(text);
    };
    EXPECT_EQ(tipText(), L"Sends to 10.77.0.1 to 10.77.0.254 (eth0)");

    std::vector<HWND> told;
    helpChanges = &told;
    // Out-of-context events are queued and reach the procedure only while this thread handles
    // messages. Hence the Pump before UnhookWinEvent; without it, told could still be empty.
    const HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_HELPCHANGE, EVENT_OBJECT_HELPCHANGE, nullptr,
                                               &HearHelpChange, GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_TRUE(hook);
    // Without a line sent, and with no pointer on the button, the tip follows each change.
    sendEndpoint->ChangeInterfaces({subnetchat::testing::Lan({"192.168.7.20"}, "Wi-Fi", 25)});
    EXPECT_EQ(tipText(), L"Sends to 192.168.7.1 to 192.168.7.126 (Wi-Fi)");
    sendEndpoint->ChangeInterfaces({});
    EXPECT_EQ(tipText(), L"Not connected to a network: a line stays in the box until Send is pressed again once "
                         L"this computer is on one");
    Pump();
    UnhookWinEvent(hook);
    helpChanges = nullptr;
    // Two changes of network, two events, both naming the button and not the tooltip window.
    EXPECT_EQ(told, (std::vector<HWND>{Control(SendButtonId), Control(SendButtonId)}));
}

TEST_F(ChatWindowWin32Test, theControlsStayPutWhenTheWindowIsResized)
{
    LoadAndShow();
    // SWP_NOMOVE makes the call ignore the two zeros for the position; only the size changes.
    SetWindowPos(form->Handle(), nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    for (const Place& place : Controls)
        EXPECT_EQ(Where(place.id), ToPixels(place.twips, SystemDpi)) << place.className;
}

TEST_F(ChatWindowWin32Test, onAMonitorOfAnotherDpiItTakesTheSuggestedPlaceAndLaysItselfOutAgain)
{
    LoadAndShow();
    // A row from before the changes of dpi, checked at the end: the new layout must not lose what
    // the list holds.
    receiveEndpoint->Arrive("hostb : kept", "10.77.0.20");
    const auto fontHeight = [this](int id) {
        LOGFONTW logFont{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Control(id), WM_GETFONT, 0, 0)), sizeof logFont, &logFont);
        return logFont.lfHeight;
    };
    const LONG dialogAt96 = fontHeight(InputBoxId);
    struct Step {
        int dpi;
        RECT suggested;
        LONG listFont; // 8.25 point at that dpi
    };
    // A negative height is the character height in pixels: 8.25 * 144 / 72 = 16.5, rounded to 17;
    // at 192 it is 22 and at 96 it is 11. The last step returns to 96 to show that the way back
    // works too.
    const std::vector<Step> steps{
        {144, {40, 30, 40 + 640, 30 + 500}, -17},
        {192, {10, 20, 10 + 840, 20 + 660}, -22},
        {96, {40, 30, 40 + 425, 30 + 345}, -11},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.dpi);
        RECT suggested = step.suggested;
        // WM_DPICHANGED carries the dpi for both axes in wParam and the suggested window
        // rectangle, in screen coordinates, in lParam.
        SendMessageW(form->Handle(), WM_DPICHANGED, MAKEWPARAM(step.dpi, step.dpi), reinterpret_cast<LPARAM>(&suggested));
        RECT frame{};
        GetWindowRect(form->Handle(), &frame);
        EXPECT_EQ(frame.left, step.suggested.left);
        EXPECT_EQ(frame.top, step.suggested.top);
        EXPECT_EQ(frame.right, step.suggested.right);
        EXPECT_EQ(frame.bottom, step.suggested.bottom);
        for (const Place& place : Controls)
            EXPECT_EQ(Where(place.id), ToPixels(place.twips, step.dpi)) << place.className;
        EXPECT_EQ(fontHeight(MessageListId), step.listFont);
        // Scaled from the height at 96 and not from the step before, so rounding must not build up
        // from one dpi to the next.
        EXPECT_EQ(fontHeight(InputBoxId), MulDiv(dialogAt96, step.dpi, 96));
        EXPECT_EQ(fontHeight(SendButtonId), fontHeight(InputBoxId));
    }
    EXPECT_EQ(Items(), std::vector<std::wstring>{L"hostb : kept"});
}

TEST_F(ChatWindowWin32Test, theListFontIsEightAndAQuarterPointArabicVariablePitchWithNoFaceName)
{
    LoadAndShow();
    const auto font = reinterpret_cast<HFONT>(SendMessageW(Control(MessageListId), WM_GETFONT, 0, 0));
    ASSERT_TRUE(font);
    LOGFONTW logFont{};
    ASSERT_EQ(GetObjectW(font, sizeof logFont, &logFont), int(sizeof logFont));
    EXPECT_EQ(logFont.lfHeight, -11) << "8.25 point at 96 DPI";
    EXPECT_EQ(logFont.lfCharSet, ARABIC_CHARSET);
    // The low two bits hold the pitch; the font family sits in the bits above them and is not
    // checked.
    EXPECT_EQ(logFont.lfPitchAndFamily & 0x3, VARIABLE_PITCH);
    EXPECT_STREQ(logFont.lfFaceName, L"");
}

TEST_F(ChatWindowWin32Test, tabGoesInputBoxThenSendThenTheListAndFocusStartsInTheInputBox)
{
    LoadAndShow();
    EXPECT_EQ(GetFocus(), Control(InputBoxId));
    // The last entry is the input box again: Tab wraps round after the list.
    const std::vector<HWND> expected{Control(SendButtonId), Control(MessageListId), Control(InputBoxId)};
    for (HWND next : expected) {
        Key(GetFocus(), VK_TAB);
        EXPECT_EQ(GetFocus(), next);
    }
    EXPECT_EQ(GetWindowLongPtrW(Control(MessageListId), GWL_STYLE) & LBS_SORT, 0) << "items keep their order";
}

// The focus events of this process, as a screen reader's hook gets them.
std::vector<std::pair<HWND, LONG>>* focused = nullptr;

// Keeps the child number beside the window: 0 means the window itself, and list items count from
// 1.
void CALLBACK OnFocusEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD)
{
    if (focused && event == EVENT_OBJECT_FOCUS && object == OBJID_CLIENT)
        focused->emplace_back(window, child);
}

// Adds a hook that records focus events, and a list with four rows at indexes 0 to 3. The hook is
// set before the window is shown, so its first focus events are recorded as well.
class ListFocusTest : public ChatWindowWin32Test {
protected:
    ListFocusTest()
    {
        focused = &events;
        hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, &OnFocusEvent, GetCurrentProcessId(),
                               0, WINEVENT_OUTOFCONTEXT);
        LoadAndShow();
        for (const char* line : {"hostb : one", "hostb : two", "hostb : three", "hostb : four"})
            receiveEndpoint->Arrive(line, "10.77.0.20");
        Pump();
    }

    ~ListFocusTest() override
    {
        // Unhooked and detached before the events member is destroyed, since the procedure writes
        // through the global pointer.
        UnhookWinEvent(hook);
        focused = nullptr;
    }

    void TabToTheList()
    {
        // Expects the focus in the input box: the first Tab reaches Send, the second the list.
        Key(GetFocus(), VK_TAB);
        Key(GetFocus(), VK_TAB);
        ASSERT_EQ(GetFocus(), Control(MessageListId));
        Pump(); // the hook's events
    }

    // Counted from 0, unlike the child numbers of focus events: the row at caret 3 is told as item
    // 4.
    [[nodiscard]] LRESULT Caret() const { return SendMessageW(Control(MessageListId), LB_GETCARETINDEX, 0, 0); }

    // The last item told as focused, counted from 1; 0 for the list itself.
    [[nodiscard]] std::optional<LONG> LastItemFocused() const
    {
        // Searches from the newest event back and passes over those of other windows.
        for (auto event = events.rbegin(); event != events.rend(); ++event) {
            if (event->first == Control(MessageListId))
                return event->second;
        }
        return std::nullopt;
    }

    std::vector<std::pair<HWND, LONG>> events;
    HWINEVENTHOOK hook = nullptr;
};

TEST_F(ListFocusTest, tabIntoTheListMakesTheNewestRowCurrentWithoutChoosingItAndTellsIt)
{
    TabToTheList();
    EXPECT_EQ(Caret(), 3);
    // In a list that allows several selections the caret and the selection are separate, so a row
    // can be current without being selected.
    EXPECT_EQ(SendMessageW(Control(MessageListId), LB_GETSEL, 3, 0), 0) << "no row chosen";
    EXPECT_EQ(LastItemFocused(), 4);
    Key(Control(MessageListId), VK_UP);
    EXPECT_EQ(Caret(), 2) << "the first Up goes to the row before the newest";
}

TEST_F(ListFocusTest, tabIntoTheListAgainTellsTheRowChosenBefore)
{
    TabToTheList();
    Key(Control(MessageListId), VK_UP);
    Key(Control(MessageListId), VK_UP);
    ASSERT_EQ(Caret(), 1);
    Key(GetFocus(), VK_TAB);
    ASSERT_EQ(GetFocus(), Control(InputBoxId));
    // Adds a fifth row while the focus is elsewhere. The caret must stay at index 1, told as item
    // 2, and not jump to the new last row.
    receiveEndpoint->Arrive("hostb : five", "10.77.0.20");
    Pump();
    TabToTheList();
    EXPECT_EQ(Caret(), 1);
    EXPECT_EQ(LastItemFocused(), 2);
    Key(Control(MessageListId), VK_DOWN);
    EXPECT_EQ(Caret(), 2);
}

TEST_F(ChatWindowWin32Test, enterInTheInputBoxSendsTheLineAsUtf8AndEmptiesTheBox)
{
    LoadAndShow();
    SetWindowTextW(Control(InputBoxId), L"\u0645\u0631\u062D\u0628\u0627 caf\u00E9");
    Key(Control(InputBoxId), VK_RETURN);
    // One datagram for each host of the default /24 network, from .1 to .254.
    ASSERT_EQ(sendEndpoint->sent.size(), 254u);
    EXPECT_EQ(sendEndpoint->sent.front().bytes, "hosta : \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 caf\xC3\xA9");
    EXPECT_EQ(sendEndpoint->sent.front().host, "10.77.0.1");
    EXPECT_EQ(sendEndpoint->sent.back().host, "10.77.0.254");
    EXPECT_EQ(Text(InputBoxId), L"");
    EXPECT_EQ(problemsPosted, 0);
}

TEST_F(ChatWindowWin32Test, aClickOnSendSendsAndEnterElsewhereDoesNot)
{
    LoadAndShow();
    SetWindowTextW(Control(InputBoxId), L"clicked");
    SetFocus(Control(SendButtonId));
    SendMessageW(Control(SendButtonId), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(SentPayloads(), std::vector<std::string>(254, "hosta : clicked"));
    EXPECT_EQ(GetFocus(), Control(InputBoxId)) << "the next line can be typed at once";

    SetWindowTextW(Control(InputBoxId), L"not by enter on the list");
    SetFocus(Control(MessageListId));
    Key(Control(MessageListId), VK_RETURN);
    // Still the 254 datagrams of the click: Enter on the list added none.
    EXPECT_EQ(sendEndpoint->sent.size(), 254u);
    EXPECT_EQ(Text(InputBoxId), L"not by enter on the list");
}

TEST_F(ChatWindowWin32Test, enterKeypadEnterAndSpaceOnTheFocusedSendButtonPressIt)
{
    // Bit 24 of a key message's lParam marks an extended key, which is all that tells the two
    // Enter keys apart here.
    constexpr LPARAM Extended = LPARAM(1) << 24; // the keypad's Enter
    struct Press {
        UINT key;
        LPARAM flags;
    };
    LoadAndShow();
    for (const Press press : {Press{VK_RETURN, 1}, Press{VK_RETURN, 1 | Extended}, Press{VK_SPACE, 1}}) {
        SetWindowTextW(Control(InputBoxId), L"by key");
        Key(GetFocus(), VK_TAB);
        ASSERT_EQ(GetFocus(), Control(SendButtonId));
        // Clears the datagrams of the key before, so that the 254 expected below belong to this
        // press alone.
        sendEndpoint->sent.clear();
        Key(Control(SendButtonId), press.key, press.flags);
        if (press.key == VK_SPACE) { // a button is pressed on the key's release
            // The flags of a real release: repeat count one, with the bits for "was down" and "is
            // being released" set.
            MSG up{Control(SendButtonId), WM_KEYUP, VK_SPACE, LPARAM(0xC0000001), 0, {}};
            if (!form->HandleDialogKeys(up))
                DispatchMessageW(&up);
            Pump();
        }
        EXPECT_EQ(SentPayloads(), std::vector<std::string>(254, "hosta : by key")) << "key " << press.key;
        EXPECT_EQ(Text(InputBoxId), L"");
        EXPECT_EQ(GetFocus(), Control(InputBoxId));
    }
}

TEST_F(ChatWindowWin32Test, aLineThatCannotGoStaysInTheBoxAndAMessageIsPosted)
{
    LoadAndShow();
    // Unlike WouldBlock in QueueALine, where the line leaves the box to wait, Failed must leave
    // the text where it was typed.
    sendEndpoint->decide = [](const std::string&) -> SendResult { return {SendStatus::Failed, "unplugged"}; };
    SetWindowTextW(Control(InputBoxId), L"stays");
    Key(Control(InputBoxId), VK_RETURN);
    EXPECT_EQ(Text(InputBoxId), L"stays");
    EXPECT_EQ(problemsPosted, 1);
}

TEST_F(ChatWindowWin32Test, arrivalsAreAppendedAsTextWithNoSelectionOrScrolling)
{
    LoadAndShow();
    receiveEndpoint->Arrive("hostb : one", "10.77.0.20");
    // These five bytes are not valid UTF-8; the row must show the five Arabic letters they stand
    // for in Windows-1256.
    receiveEndpoint->Arrive("hostb : \xE3\xD1\xCD\xC8\xC7", "10.77.0.20"); // Windows-1256
    for (int i = 0; i < 40; ++i)
        receiveEndpoint->Arrive("hostb : more", "10.77.0.20");
    const auto items = Items();
    ASSERT_EQ(items.size(), 42u);
    EXPECT_EQ(items[0], L"hostb : one");
    EXPECT_EQ(items[1], L"hostb : \u0645\u0631\u062D\u0628\u0627");
    EXPECT_EQ(SendMessageW(Control(MessageListId), LB_GETSELCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(Control(MessageListId), LB_GETTOPINDEX, 0, 0), 0);
}

TEST_F(ChatWindowWin32Test, closedWithALineWaitingTheWindowHidesAndGoesOnceTheLineIsHandedOver)
{
    QueueALine();
    HWND window = form->Handle();
    // SendMessageW returns once the close is handled, so the checks below see a window that is
    // hidden but still exists, with no quit posted.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(QuitStatus(), std::nullopt);
    sendEndpoint->decide = nullptr;
    // A single SendReady must hand over the whole line, to all 254 hosts, and then destroy the
    // window and post the quit, all before it returns.
    sendEndpoint->SendReady();
    EXPECT_EQ(SentPayloads(), std::vector<std::string>(254, "hosta : last words"));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(QuitStatus(), 0);
}

TEST_F(ChatWindowWin32Test, closedWithALineThatCannotGoInTimeItEndsWithOne)
{
    QueueALine();
    HWND window = form->Handle();
    SendMessageW(window, WM_CLOSE, 0, 0);
    // Sent directly with the timer's id, so the case need not wait for it to run out. The endpoint
    // still refuses, so the line is given up and the status is 1.
    SendMessageW(window, WM_TIMER, 1, 0); // the give-up timer's
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(QuitStatus(), 1);
}

TEST_F(ChatWindowWin32Test, whenTheSessionEndsTheWaitingLineIsHandedOverBeforeTheMessageReturns)
{
    QueueALine();
    HWND window = form->Handle();
    EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP), TRUE);
    EXPECT_TRUE(IsWindowVisible(window)) << "asking ends nothing";
    socketWithRoom = sendEndpoint;
    // Set before WM_ENDSESSION, because SendMessageW does not return until that is handled. The
    // timer can only fire if the window dispatches messages while it waits; after 200 ms the
    // socket then has room.
    ASSERT_TRUE(SetTimer(nullptr, 0, 200, &RoomAgain));
    SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
    EXPECT_EQ(SentPayloads(), std::vector<std::string>(254, "hosta : last words"));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(QuitStatus(), 0);
}

TEST_F(ChatWindowWin32Test, theSessionsEndWithNothingWaitingEndsAtOnceAndACalledOffOneNothing)
{
    struct Case {
        const char* name;
        WPARAM ending;
        LPARAM why;
        bool ends;
    };
    // Only wParam decides whether the session ends. The reason in lParam varies to show that
    // log-off, shut-down and closing for an upgrade end alike.
    for (const Case c : {Case{"called off", FALSE, ENDSESSION_CLOSEAPP, false}, Case{"log-off", TRUE, ENDSESSION_LOGOFF, true},
                         Case{"shut-down", TRUE, 0, true}, Case{"closed for an upgrade", TRUE, ENDSESSION_CLOSEAPP, true}}) {
        SCOPED_TRACE(c.name);
        // Each round needs a window of its own, since an ending session destroys it; the
        // called-off round leaves one alive, which this call removes.
        NewForm();
        LoadAndShow();
        HWND window = form->Handle();
        EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, c.why), TRUE);
        SendMessageW(window, WM_ENDSESSION, c.ending, c.why);
        EXPECT_EQ(IsWindow(window), c.ends ? FALSE : TRUE);
        // Reading the status also takes the quit message away, so the next round starts without
        // one.
        EXPECT_EQ(QuitStatus(), c.ends ? std::optional<int>(0) : std::nullopt);
    }
}

} // namespace
} // namespace subnetchat::win32
