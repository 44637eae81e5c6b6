// The Win32 Form1 in this process, on fake endpoints: what it draws and what its
// controls do. Runs under Wine on Xvfb (run_under_wine.py).
#include "window/win32/form1.h"

#include "net/win32/utf16.h"
#include "window/form1_layout.h"
#include "window/win32/control_ids.h"

#include "tests/support/fake_endpoint.h"
#include "tests/support/rect_printer.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <optional>

namespace subnetchat::win32 {
namespace {

using subnetchat::testing::FakeEndpoint;

constexpr UINT ShowProblems = WM_APP + 1; // as Form1 posts it
// Bounds Pump, so messages that keep coming cannot hold a test forever.
constexpr int MessageRounds = 100;
constexpr int SystemDpi = 96; // run_under_wine.py's Xvfb

// One expected control: its id, window class and place in twips. Several tests walk the table
// below and convert the place to pixels at the dpi they check.
struct Place {
    int id;
    const char* className;
    Rect twips;
};

const Place Controls[] = {{Text1Id, "Edit", Form1Twips.text1},
                          {Command1Id, "Button", Form1Twips.command1},
                          {Text2Id, "ListBox", Form1Twips.text2}};

// Builds a fresh form on two fake endpoints for each test. The form owns the endpoints; winsock1
// (sending) and winsock2 (receiving) are plain pointers to them, valid while the form lives.
class Form1Win32Test : public ::testing::Test {
protected:
    Form1Win32Test() { NewForm(); }

    void NewForm()
    {
        // The old form goes first, with its endpoints, before the pointers are set anew. They are
        // read before the moves, which leave the unique_ptrs empty.
        form.reset();
        auto sender = std::make_unique<FakeEndpoint>();
        auto receiver = std::make_unique<FakeEndpoint>();
        winsock1 = sender.get();
        winsock2 = receiver.get();
        form = std::make_unique<Form1>(std::move(sender), std::move(receiver));
    }

    void LoadAndShow()
    {
        // Load gives something that tests true on failure. A failing ASSERT here returns from this
        // helper only, not from the test that called it.
        ASSERT_FALSE(form->Load());
        form->Show(SW_SHOWNORMAL);
    }

    HWND Control(int id) const { return GetDlgItem(form->Handle(), id); }

    // Where a control stands in Form1's client area, in pixels.
    Rect Where(int id) const
    {
        RECT r{};
        GetWindowRect(Control(id), &r);
        // A RECT is laid out as two POINTs, so both corners are converted in one call, from screen
        // to client coordinates.
        MapWindowPoints(HWND_DESKTOP, form->Handle(), reinterpret_cast<POINT*>(&r), 2);
        return {.left = r.left, .top = r.top, .width = r.right - r.left, .height = r.bottom - r.top};
    }

    std::wstring Text(int id) const
    {
        wchar_t text[512] = {};
        GetWindowTextW(Control(id), text, 512);
        return text;
    }

    std::vector<std::wstring> Items() const
    {
        std::vector<std::wstring> items;
        const auto count = SendMessageW(Control(Text2Id), LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            // LB_GETTEXT writes a terminating null, so the buffer has one place more than the text
            // and is then cut to the length returned: 13 and 12 for "hostb : kept".
            std::wstring item(std::size_t(SendMessageW(Control(Text2Id), LB_GETTEXTLEN, WPARAM(i), 0)) + 1, L'\0');
            item.resize(std::size_t(
                SendMessageW(Control(Text2Id), LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item.data()))));
            items.push_back(item);
        }
        return items;
    }

    // Dispatches what is waiting, through the same dialog-key handling as the real loop.
    void Pump()
    {
        MSG message{};
        for (int i = 0; i < MessageRounds && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
            if (message.message == ShowProblems) {
                ++problemsPosted;
                continue; // a modal box would wait for a person
            }
            // HandleDialogKeys gets the first chance at a message, as with Tab and Enter; what it
            // takes must not be dispatched a second time.
            if (!form->HandleDialogKeys(message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    }

    void Key(HWND to, UINT virtualKey, LPARAM flags = 1)
    {
        // Hands the key straight to the control instead of posting it. TranslateMessage may post a
        // WM_CHAR, which Pump then delivers along with whatever the key set off.
        MSG down{to, WM_KEYDOWN, virtualKey, flags, 0, {}};
        if (!form->HandleDialogKeys(down)) {
            TranslateMessage(&down);
            DispatchMessageW(&down);
        }
        Pump();
    }

    std::vector<std::string> SentPayloads() const
    {
        std::vector<std::string> payloads;
        for (const auto& s : winsock1->sent)
            payloads.push_back(s.bytes);
        return payloads;
    }

    // A line that waits for room in the socket, typed and sent.
    void QueueALine()
    {
        LoadAndShow();
        // Each send reports a full socket, so the line leaves the box but stays queued in the
        // form. A test lets it go by clearing decide and calling SendReady.
        winsock1->decide = [](const std::string&) -> SendResult { return {SendStatus::WouldBlock, {}}; };
        SetWindowTextW(Control(Text1Id), L"last words");
        Key(Control(Text1Id), VK_RETURN);
        ASSERT_EQ(Text(Text1Id), L"") << "the line left the box";
        ASSERT_TRUE(winsock1->sent.empty());
    }

    // The status WM_QUIT ends the message loop with, when one was posted.
    static std::optional<int> QuitStatus()
    {
        // Takes only WM_QUIT and removes it, so a second call gives nothing unless another was
        // posted.
        MSG message{};
        if (!PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
            return std::nullopt;
        return int(message.wParam);
    }

    FakeEndpoint* winsock1 = nullptr;
    FakeEndpoint* winsock2 = nullptr;
    std::unique_ptr<Form1> form;
    int problemsPosted = 0;
};

// The socket has room again: its event, as the message loop would dispatch it.
FakeEndpoint* socketWithRoom = nullptr;

void CALLBACK RoomAgain(HWND, UINT, UINT_PTR timer, DWORD)
{
    // A timer set with SetTimer repeats, so it is stopped first. decide must be cleared before
    // SendReady, or the retry would be refused again.
    KillTimer(nullptr, timer);
    socketWithRoom->decide = nullptr;
    socketWithRoom->SendReady();
}

TEST_F(Form1Win32Test, theWindowAndItsControlsStandWhereTheLayoutPutsThem)
{
    LoadAndShow();
    wchar_t caption[32] = {};
    GetWindowTextW(form->Handle(), caption, 32);
    EXPECT_STREQ(caption, L"Form1");
    RECT client{};
    GetClientRect(form->Handle(), &client);
    EXPECT_EQ(client.right, ToPixels(Form1Twips.client.width, SystemDpi));
    EXPECT_EQ(client.bottom, ToPixels(Form1Twips.client.height, SystemDpi));

    for (const Place& place : Controls) {
        HWND control = Control(place.id);
        ASSERT_TRUE(control) << place.className;
        wchar_t className[32] = {};
        GetClassNameW(control, className, 32);
        EXPECT_EQ(ToUtf8(className), place.className);
        EXPECT_EQ(Where(place.id), ToPixels(place.twips, SystemDpi)) << place.className;
    }
    EXPECT_EQ(Text(Command1Id), L"Send");
}

// The tooltip control over Send, as Windows' tooltips and screen readers find it.
struct TipSearch {
    HWND form;
    HWND found = nullptr;
};

// Called for top-level windows of the thread. A tooltip is an owned popup, not a child, so it is
// known by its class and owner. Returning FALSE once found ends the enumeration.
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

TEST_F(Form1Win32Test, sendsTooltipNamesTheNetworkAsItIsWhenTheTipShows)
{
    LoadAndShow();
    Pump();
    HWND tip = SendTipOf(form->Handle());
    ASSERT_TRUE(tip);
    ASSERT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    TTTOOLINFOW tool{};
    // The control uses cbSize to tell which form of the structure it was given, so it must be set
    // before the call.
    tool.cbSize = sizeof tool;
    ASSERT_TRUE(SendMessageW(tip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool)));
    // With TTF_IDISHWND set, uId is a window handle rather than a number, which ties the tip to
    // the Send button.
    EXPECT_EQ(tool.uId, reinterpret_cast<UINT_PTR>(Control(Command1Id)));
    EXPECT_TRUE(tool.uFlags & TTF_IDISHWND);

    // Asks for the text anew on each call. The 256 passed along is the buffer's size in
    // characters, and hwnd and uId together name the tool.
    const auto tipText = [&] {
        wchar_t text[256] = {};
        TTTOOLINFOW asked{};
        asked.cbSize = sizeof asked;
        asked.hwnd = form->Handle();
        asked.uId = reinterpret_cast<UINT_PTR>(Control(Command1Id));
        asked.lpszText = text;
        SendMessageW(tip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&asked));
        return std::wstring(text);
    };
    EXPECT_EQ(tipText(), L"Sends to 10.77.0.1 to 10.77.0.254 (eth0)");
    // Without a line sent, what the tip says follows the network.
    winsock1->interfaces = {subnetchat::testing::Lan({"192.168.7.20"}, "Wi-Fi", 25)};
    EXPECT_EQ(tipText(), L"Sends to 192.168.7.1 to 192.168.7.126 (Wi-Fi)");
    winsock1->interfaces = {};
    EXPECT_EQ(tipText(), L"Not connected to a network: lines are sent once this computer is on one");
}

TEST_F(Form1Win32Test, theControlsStayPutWhenTheWindowIsResized)
{
    LoadAndShow();
    SetWindowPos(form->Handle(), nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    for (const Place& place : Controls)
        EXPECT_EQ(Where(place.id), ToPixels(place.twips, SystemDpi)) << place.className;
}

TEST_F(Form1Win32Test, onAMonitorOfAnotherDpiItTakesTheSuggestedPlaceAndLaysItselfOutAgain)
{
    LoadAndShow();
    winsock2->Arrive("hostb : kept", "10.77.0.20");
    const auto fontHeight = [this](int id) {
        LOGFONTW logFont{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Control(id), WM_GETFONT, 0, 0)), sizeof logFont, &logFont);
        return logFont.lfHeight;
    };
    // Later heights are scaled from this one at 96 dpi, not from the step before, so rounding
    // cannot add up.
    const LONG dialogAt96 = fontHeight(Text1Id);
    struct Step {
        int dpi;
        RECT suggested;
        LONG listFont; // 8.25 point at that dpi
    };
    // A negative lfHeight is a character height in pixels: 8.25 points at 144 dpi are 8.25 * 144 /
    // 72 = 16.5, rounded to 17, and at 192 dpi 22. The last step returns to 96 dpi to show that
    // the way back works too.
    const std::vector<Step> steps{
        {144, {40, 30, 40 + 640, 30 + 500}, -17},
        {192, {10, 20, 10 + 840, 20 + 660}, -22},
        {96, {40, 30, 40 + 425, 30 + 345}, -11},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.dpi);
        RECT suggested = step.suggested;
        SendMessageW(form->Handle(), WM_DPICHANGED, MAKEWPARAM(step.dpi, step.dpi), reinterpret_cast<LPARAM>(&suggested));
        RECT frame{};
        GetWindowRect(form->Handle(), &frame);
        EXPECT_EQ(frame.left, step.suggested.left);
        EXPECT_EQ(frame.top, step.suggested.top);
        EXPECT_EQ(frame.right, step.suggested.right);
        EXPECT_EQ(frame.bottom, step.suggested.bottom);
        for (const Place& place : Controls)
            EXPECT_EQ(Where(place.id), ToPixels(place.twips, step.dpi)) << place.className;
        EXPECT_EQ(fontHeight(Text2Id), step.listFont);
        EXPECT_EQ(fontHeight(Text1Id), MulDiv(dialogAt96, step.dpi, 96));
        EXPECT_EQ(fontHeight(Command1Id), fontHeight(Text1Id));
    }
    // Laying out again must not lose what the list already holds.
    EXPECT_EQ(Items(), std::vector<std::wstring>{L"hostb : kept"});
}

TEST_F(Form1Win32Test, theListFontIsEightAndAQuarterPointArabicVariablePitchWithNoFaceName)
{
    LoadAndShow();
    const auto font = reinterpret_cast<HFONT>(SendMessageW(Control(Text2Id), WM_GETFONT, 0, 0));
    ASSERT_TRUE(font);
    LOGFONTW logFont{};
    ASSERT_EQ(GetObjectW(font, sizeof logFont, &logFont), int(sizeof logFont));
    EXPECT_EQ(logFont.lfHeight, -11) << "8.25 point at 96 DPI";
    EXPECT_EQ(logFont.lfCharSet, ARABIC_CHARSET);
    // The two lowest bits hold the pitch; the higher bits hold the font family.
    EXPECT_EQ(logFont.lfPitchAndFamily & 0x3, VARIABLE_PITCH);
    EXPECT_STREQ(logFont.lfFaceName, L"");
}

TEST_F(Form1Win32Test, tabGoesText1ThenSendThenTheListAndFocusStartsInText1)
{
    LoadAndShow();
    EXPECT_EQ(GetFocus(), Control(Text1Id));
    const std::vector<HWND> expected{Control(Command1Id), Control(Text2Id), Control(Text1Id)};
    for (HWND next : expected) {
        Key(GetFocus(), VK_TAB);
        EXPECT_EQ(GetFocus(), next);
    }
    EXPECT_EQ(GetWindowLongPtrW(Control(Text2Id), GWL_STYLE) & LBS_SORT, 0) << "items keep their order";
}

TEST_F(Form1Win32Test, enterInText1SendsTheLineAsUtf8AndEmptiesTheBox)
{
    LoadAndShow();
    SetWindowTextW(Control(Text1Id), L"\u0645\u0631\u062D\u0628\u0627 caf\u00E9");
    Key(Control(Text1Id), VK_RETURN);
    ASSERT_EQ(winsock1->sent.size(), 254u);
    EXPECT_EQ(winsock1->sent.front().bytes, "hosta : \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 caf\xC3\xA9");
    EXPECT_EQ(winsock1->sent.front().host, "10.77.0.1");
    EXPECT_EQ(winsock1->sent.back().host, "10.77.0.254");
    EXPECT_EQ(Text(Text1Id), L"");
    EXPECT_EQ(problemsPosted, 0);
}

TEST_F(Form1Win32Test, aClickOnSendSendsAndEnterElsewhereDoesNot)
{
    LoadAndShow();
    SetWindowTextW(Control(Text1Id), L"clicked");
    SetFocus(Control(Command1Id));
    SendMessageW(Control(Command1Id), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(SentPayloads(), std::vector<std::string>(254, "hosta : clicked"));
    EXPECT_EQ(GetFocus(), Control(Text1Id)) << "the next line can be typed at once";

    // Text1 is filled again to show that Enter on the list neither sends nor empties it; the count
    // stays at the first line's 254.
    SetWindowTextW(Control(Text1Id), L"not by enter on the list");
    SetFocus(Control(Text2Id));
    Key(Control(Text2Id), VK_RETURN);
    EXPECT_EQ(winsock1->sent.size(), 254u);
    EXPECT_EQ(Text(Text1Id), L"not by enter on the list");
}

TEST_F(Form1Win32Test, enterKeypadEnterAndSpaceOnTheFocusedSendButtonPressIt)
{
    constexpr LPARAM Extended = LPARAM(1) << 24; // the keypad's Enter
    struct Press {
        UINT key;
        LPARAM flags;
    };
    LoadAndShow();
    // Each send puts the focus back in Text1, so one Tab reaches Send again in the next round.
    // Clearing sent lets each key be judged by itself.
    for (const Press press : {Press{VK_RETURN, 1}, Press{VK_RETURN, 1 | Extended}, Press{VK_SPACE, 1}}) {
        SetWindowTextW(Control(Text1Id), L"by key");
        Key(GetFocus(), VK_TAB);
        ASSERT_EQ(GetFocus(), Control(Command1Id));
        winsock1->sent.clear();
        Key(Control(Command1Id), press.key, press.flags);
        if (press.key == VK_SPACE) { // a button is pressed on the key's release
            // The top two bits mark a release of a key that was down; the low 1 is the repeat
            // count.
            MSG up{Control(Command1Id), WM_KEYUP, VK_SPACE, LPARAM(0xC0000001), 0, {}};
            if (!form->HandleDialogKeys(up))
                DispatchMessageW(&up);
            Pump();
        }
        EXPECT_EQ(SentPayloads(), std::vector<std::string>(254, "hosta : by key")) << "key " << press.key;
        EXPECT_EQ(Text(Text1Id), L"");
        EXPECT_EQ(GetFocus(), Control(Text1Id));
    }
}

TEST_F(Form1Win32Test, aLineThatCannotGoStaysInTheBoxAndAMessageIsPosted)
{
    LoadAndShow();
    winsock1->decide = [](const std::string&) -> SendResult { return {SendStatus::Failed, "unplugged"}; };
    SetWindowTextW(Control(Text1Id), L"stays");
    Key(Control(Text1Id), VK_RETURN);
    EXPECT_EQ(Text(Text1Id), L"stays");
    // One message for the line as a whole, though decide refuses whichever address is tried.
    EXPECT_EQ(problemsPosted, 1);
}

TEST_F(Form1Win32Test, arrivalsAreAppendedAsTextWithNoSelectionOrScrolling)
{
    LoadAndShow();
    winsock2->Arrive("hostb : one", "10.77.0.20");
    // 0xE3 opens a three-byte UTF-8 sequence but 0xD1 cannot continue it, so the bytes are not
    // UTF-8 and must be read in the other encoding.
    winsock2->Arrive("hostb : \xE3\xD1\xCD\xC8\xC7", "10.77.0.20"); // Windows-1256
    for (int i = 0; i < 40; ++i)
        winsock2->Arrive("hostb : more", "10.77.0.20");
    const auto items = Items();
    ASSERT_EQ(items.size(), 42u);
    EXPECT_EQ(items[0], L"hostb : one");
    EXPECT_EQ(items[1], L"hostb : \u0645\u0631\u062D\u0628\u0627");
    EXPECT_EQ(SendMessageW(Control(Text2Id), LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessageW(Control(Text2Id), LB_GETTOPINDEX, 0, 0), 0);
}

TEST_F(Form1Win32Test, closedWithALineWaitingTheWindowHidesAndGoesOnceTheLineIsHandedOver)
{
    QueueALine();
    HWND window = form->Handle();
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(QuitStatus(), std::nullopt);
    // decide is cleared first so that the retry succeeds. SendReady has to do the sending, destroy
    // the window and post the quit before it returns, as the checks follow with no Pump between.
    winsock1->decide = nullptr;
    winsock1->SendReady();
    EXPECT_EQ(SentPayloads(), std::vector<std::string>(254, "hosta : last words"));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(QuitStatus(), 0);
}

TEST_F(Form1Win32Test, closedWithALineThatCannotGoInTimeItEndsWithOne)
{
    QueueALine();
    HWND window = form->Handle();
    SendMessageW(window, WM_CLOSE, 0, 0);
    // Sent by hand so that the test need not wait for the real time limit. Status 1 tells this end
    // from the 0 of a line handed over.
    SendMessageW(window, WM_TIMER, 1, 0); // the give-up timer's
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(QuitStatus(), 1);
}

TEST_F(Form1Win32Test, whenTheSessionEndsTheWaitingLineIsHandedOverBeforeTheMessageReturns)
{
    QueueALine();
    HWND window = form->Handle();
    EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP), TRUE);
    EXPECT_TRUE(IsWindowVisible(window)) << "asking ends nothing";
    socketWithRoom = winsock1;
    // A timer without a window is delivered through its thread's message queue, so RoomAgain can
    // run only if messages are dispatched while the form handles WM_ENDSESSION. socketWithRoom has
    // to be set before that.
    ASSERT_TRUE(SetTimer(nullptr, 0, 200, &RoomAgain));
    SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
    EXPECT_EQ(SentPayloads(), std::vector<std::string>(254, "hosta : last words"));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(QuitStatus(), 0);
}

TEST_F(Form1Win32Test, theSessionsEndWithNothingWaitingEndsAtOnceAndACalledOffOneNothing)
{
    struct Case {
        const char* name;
        WPARAM ending;
        LPARAM why;
        bool ends;
    };
    for (const Case c : {Case{"called off", FALSE, ENDSESSION_CLOSEAPP, false}, Case{"log-off", TRUE, ENDSESSION_LOGOFF, true},
                         Case{"shut-down", TRUE, 0, true}, Case{"closed for an upgrade", TRUE, ENDSESSION_CLOSEAPP, true}}) {
        SCOPED_TRACE(c.name);
        // An end that goes through destroys the window, so each case needs its own form.
        // QuitStatus takes WM_QUIT off the queue, so none is left for the next case.
        NewForm();
        LoadAndShow();
        HWND window = form->Handle();
        EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, c.why), TRUE);
        SendMessageW(window, WM_ENDSESSION, c.ending, c.why);
        EXPECT_EQ(IsWindow(window), c.ends ? FALSE : TRUE);
        EXPECT_EQ(QuitStatus(), c.ends ? std::optional<int>(0) : std::nullopt);
    }
}

} // namespace
} // namespace subnetchat::win32
