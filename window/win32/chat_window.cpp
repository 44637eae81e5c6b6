#include "window/win32/chat_window.h"

#include "net/win32/utf16.h"
#include "window/chat_window_layout.h"
#include "window/program_name.h"
#include "window/texts.h"
#include "window/win32/controls.h"
#include "window/win32/dpi.h"
#include "window/win32/fonts.h"
#include "window/win32/resource_ids.h"
#include "window/win32/user_language.h"
#include "window/win32/window_ids.h"

#include <cstdio>
#include <utility>

namespace subnetchat::win32 {

namespace {

constexpr DWORD FormStyle = WS_OVERLAPPEDWINDOW;
// WM_GETDPISCALEDSIZE of Windows 10, which the headers for older targets leave out.
constexpr UINT GetDpiScaledSize = 0x02E4;
// Past the give-up timer's time, for a WM_TIMER that comes late.
constexpr ULONGLONG EndSessionSlackMs = 1000;
constexpr wchar_t Caption[] = L"Form1";

// The program's own icon at the size Windows asks for; a program built without it gets
// the standard one.
HICON ProgramIcon(int widthMetric, int heightMetric)
{
    auto* icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(SUBNETCHAT_ICON_ID),
                                               IMAGE_ICON, GetSystemMetrics(widthMetric),
                                               GetSystemMetrics(heightMetric), LR_DEFAULTCOLOR));
    return icon ? icon : LoadIconW(nullptr, IDI_APPLICATION);
}

} // namespace

ChatWindow::ChatWindow(std::unique_ptr<DatagramEndpoint> sendEndpoint, std::unique_ptr<DatagramEndpoint> receiveEndpoint)
    : sendEndpoint_(std::move(sendEndpoint))
    , receiveEndpoint_(std::move(receiveEndpoint))
    , form_(*sendEndpoint_, *receiveEndpoint_, *this, UiLanguage())
{
    WNDCLASSEXW windowClass{};
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = ProgramIcon(SM_CXICON, SM_CYICON);
    windowClass.hIconSm = ProgramIcon(SM_CXSMICON, SM_CYSMICON);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = ChatWindowClassName;
    if (!RegisterWindowClass<ChatWindow>(windowClass))
        ThrowLastError("RegisterClassEx");
    const SIZE frame = FrameSize(ToPixels(ChatWindowTwips.client, StartDpi), FormStyle, StartDpi);
    window_.reset(CreateWindowExW(0, ChatWindowClassName, Caption, FormStyle, CW_USEDEFAULT, CW_USEDEFAULT, frame.cx,
                                  frame.cy, nullptr, nullptr, GetModuleHandleW(nullptr), this));
    if (!window_)
        ThrowLastError("CreateWindowEx");
    CreateControls();
    // At the resolution of the monitor the window came up on.
    const int dpi = WindowDpi(window_.get());
    if (dpi != StartDpi) { // else it has that size already
        const SIZE sized = FrameSize(ToPixels(ChatWindowTwips.client, dpi), FormStyle, dpi);
        SetWindowPos(window_.get(), nullptr, 0, 0, sized.cx, sized.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    FitClientArea(window_.get(), ToPixels(ChatWindowTwips.client, dpi));
    LayOut(dpi);
}

ChatWindow::~ChatWindow()
{
    // While every member the window's procedures use is still there.
    window_.reset();
}

void ChatWindow::CreateControls()
{
    // Creation order is tab order: the input box, the Send button, the message list.
    inputBox_.emplace(
        window_.get(), [this](std::size_t inputBytes) { return form_.InputFits(inputBytes); },
        [this](std::size_t inputBytes) { form_.RefuseInput(inputBytes); }, [this] { form_.SendToAll(); });
    sendButton_ = CreateControl(window_.get(), L"BUTTON", L"Send", BS_PUSHBUTTON, 0, ChatWindowTwips.sendButton, SendButtonId);
    messageList_.emplace(window_.get(), form_.TextLanguage());
    lastFocus_ = inputBox_->Handle();
}

void ChatWindow::LayOut(int dpi)
{
    // Each control takes its new font before the old one goes.
    FontHandle listFont = ListFont(dpi);
    FontHandle dialogFont = DialogFont(dpi);
    const auto dialog = reinterpret_cast<WPARAM>(dialogFont ? dialogFont.get() : GetStockObject(DEFAULT_GUI_FONT));
    SendMessageW(inputBox_->Handle(), WM_SETFONT, dialog, TRUE);
    SendMessageW(sendButton_, WM_SETFONT, dialog, TRUE);
    messageList_->SetFont(listFont.get());
    listFont_ = std::move(listFont);
    dialogFont_ = std::move(dialogFont);

    Place(inputBox_->Handle(), ChatWindowTwips.inputBox, dpi);
    Place(sendButton_, ChatWindowTwips.sendButton, dpi);
    Place(messageList_->Handle(), ChatWindowTwips.messageList, dpi);
}

std::optional<StartupError> ChatWindow::Load()
{
    return form_.Load();
}

void ChatWindow::Show(int showCommand)
{
    ShowWindow(window_.get(), showCommand);
    UpdateWindow(window_.get());
    SetFocus(inputBox_->Handle());
    // Made from the message loop: Wine maps the window only once the loop runs.
    PostMessageW(window_.get(), MakeSendTipMessage, 0, 0);
}

bool ChatWindow::HandleDialogKeys(MSG& message)
{
    if (!window_)
        return false;
    // Enter on the focused Send button presses it, the keypad's Enter as well; the dialog
    // keys alone do not always do it for the keypad's.
    if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN && message.hwnd == sendButton_) {
        SendMessageW(window_.get(), WM_COMMAND, MAKEWPARAM(SendButtonId, BN_CLICKED),
                     reinterpret_cast<LPARAM>(sendButton_));
        return true;
    }
    return IsDialogMessageW(window_.get(), &message);
}

LRESULT ChatWindow::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Until CreateWindowEx has returned, and the controls are made, the window is Windows'.
    if (!window_)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_COMMAND:
        // Enter elsewhere than in the input box comes as IDOK and, as in the other window, sends nothing.
        if (LOWORD(wParam) == SendButtonId && HIWORD(wParam) == BN_CLICKED) {
            form_.SendToAll();
            // The next line can be typed at once. Send pressed in the background (by an
            // assistive tool) leaves it so: SetFocus would make ChatWindow its thread's active
            // window there, and a peer's line would then not ask for attention.
            if (GetForegroundWindow() == window)
                SetFocus(inputBox_->Handle());
            else
                lastFocus_ = inputBox_->Handle();
        }
        if (LOWORD(wParam) == MessageListId && messageList_) {
            if (HIWORD(wParam) == LBN_SETFOCUS)
                messageList_->OnFocus();
            else if (HIWORD(wParam) == LBN_SELCHANGE)
                messageList_->OnRowChosen();
        }
        return 0;
    case WM_ACTIVATE: {
        // Focus goes back to the control that had it when the window was left.
        const bool active = LOWORD(wParam) != WA_INACTIVE;
        if (!active) {
            if (HWND focus = GetFocus(); focus && IsChild(window, focus))
                lastFocus_ = focus;
        } else if (lastFocus_) {
            SetFocus(lastFocus_);
        }
        form_.ActivationChanged(active);
        return 0;
    }
    case MakeSendTipMessage:
        sendTip_.emplace(window, sendButton_, IsRightToLeft(form_.TextLanguage()), sendsTo_);
        sendDescription_.emplace(sendButton_);
        sendDescription_->Set(sendsTo_);
        return 0;
    case ShowProblemsMessage:
        ShowWaitingProblems();
        return 0;
    case RedrawListMessage:
        messageList_->OnRedrawMessage();
        return 0;
    case GetDpiScaledSize: {
        // Moving to a monitor of another resolution: the same twips there.
        const int dpi = int(wParam);
        *reinterpret_cast<SIZE*>(lParam) = FrameSize(ToPixels(ChatWindowTwips.client, dpi), FormStyle, dpi);
        return TRUE;
    }
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        LayOut(HIWORD(wParam));
        return 0;
    }
    case WM_CLOSE:
        if (form_.Close())
            return DefWindowProcW(window, message, wParam, lParam);
        return 0;
    case WM_DRAWITEM:
        if (wParam == MessageListId && messageList_) {
            messageList_->Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_TIMER:
        if (wParam == AnnounceTimer && messageList_)
            messageList_->OnAnnounceTimer();
        if (wParam == ChatFormTimer)
            FireTimer();
        return 0;
    case WM_QUERYENDSESSION:
        // Log-off, shut-down, or the Restart Manager closing the program for an upgrade:
        // it may end, once its lines are handed over.
        if (form_.LinesWaiting() > 0)
            SayWhySessionWaits(true);
        return TRUE;
    case WM_ENDSESSION:
        if (wParam)
            EndWithSession();
        else
            SayWhySessionWaits(false); // the session goes on
        return 0;
    case WM_DESTROY:
        sendDescription_.reset(); // while the button is there
        PostQuitMessage(exitCode_);
        return 0;
    case WM_NCDESTROY:
        // The handle is gone; nothing is left to destroy.
        (void)window_.release();
        inputBox_.reset();
        messageList_.reset();
        sendTip_.reset();
        sendButton_ = lastFocus_ = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void ChatWindow::FireTimer()
{
    KillTimer(window_.get(), ChatFormTimer);
    if (auto fired = std::exchange(timerFired_, nullptr))
        fired();
}

void ChatWindow::EndWithSession()
{
    if (form_.Close()) {
        Quit(0);
        return;
    }
    // Windows may end the process as soon as this returns: the lines still waiting are
    // handed over first, the sweep's socket events dispatched here, until the window
    // goes as closing makes it go, or the give-up timer's time is up.
    const ULONGLONG until = GetTickCount64() + ULONGLONG(CloseWaitSeconds) * 1000 + EndSessionSlackMs;
    MSG message{};
    while (window_) {
        const ULONGLONG now = GetTickCount64();
        if (now >= until) {
            FireTimer();
            break;
        }
        MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(until - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        while (window_ && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) { // for the loop it was meant for
                PostQuitMessage(int(message.wParam));
                return;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

std::string ChatWindow::InputText() const
{
    return inputBox_ ? inputBox_->Text() : std::string();
}

void ChatWindow::SetInputText(const std::string& text)
{
    if (inputBox_)
        inputBox_->SetText(text);
}

void ChatWindow::AddItem(const std::string& text, std::uint32_t source)
{
    if (messageList_)
        messageList_->AddItem(text, source);
}

void ChatWindow::ShowSendProblem(const std::string& message)
{
    // Shown from the message loop, after the code that found the problem has returned,
    // so a sweep that is under way goes on while the box is up.
    problems_.push_back(message);
    PostMessageW(window_.get(), ShowProblemsMessage, 0, 0);
}

void ChatWindow::ShowWaitingProblems()
{
    // A message box runs its own message loop: arrivals keep being listed, and one box
    // at a time comes up.
    if (showingProblem_)
        return;
    showingProblem_ = true;
    while (!problems_.empty() && window_) {
        const std::wstring text = ToUtf16(problems_.front());
        problems_.pop_front();
        MessageBoxW(window_.get(), text.c_str(), ToUtf16(ProgramName).c_str(),
                    MB_OK | MB_ICONWARNING | MessageBoxReading(form_.TextLanguage()));
    }
    showingProblem_ = false;
}

void ChatWindow::AnnounceArrival(const std::string& text)
{
    if (messageList_)
        messageList_->AnnounceArrival(text);
}

void ChatWindow::AskForAttention()
{
    if (!window_)
        return;
    FLASHWINFO flash{};
    flash.cbSize = sizeof flash;
    flash.hwnd = window_.get();
    flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG; // until the window comes to the foreground
    FlashWindowEx(&flash);
}

void ChatWindow::StopAskingForAttention()
{
    // Windows stops by itself on activation; said all the same, for window systems that do not.
    if (!window_)
        return;
    FLASHWINFO flash{};
    flash.cbSize = sizeof flash;
    flash.hwnd = window_.get();
    flash.dwFlags = FLASHW_STOP;
    FlashWindowEx(&flash);
}

std::vector<std::string> ChatWindow::HideWindow()
{
    ShowWindow(window_.get(), SW_HIDE);
    std::vector<std::string> unshown(problems_.begin(), problems_.end());
    problems_.clear();
    return unshown;
}

void ChatWindow::StartTimer(int seconds, std::function<void()> fired)
{
    timerFired_ = std::move(fired);
    SetTimer(window_.get(), ChatFormTimer, UINT(seconds) * 1000, nullptr);
}

void ChatWindow::SayOnStderr(const std::string& line)
{
    // Under a console, or Wine, stderr is there; a plain Windows start has none, and loses it.
    std::fputs((line + "\n").c_str(), stderr);
    std::fflush(stderr);
}

void ChatWindow::ShowNetwork(const std::string& description)
{
    sendsTo_ = ToUtf16(description);
    if (sendDescription_)
        sendDescription_->Set(sendsTo_);
    // Screen readers are told by the tip, which says the same.
    if (sendTip_)
        sendTip_->SetText(sendsTo_);
}

void ChatWindow::Quit(int status)
{
    exitCode_ = status;
    SayWhySessionWaits(false); // the lines are out, or given up
    if (window_)
        DestroyWindow(window_.get());
}

void ChatWindow::SayWhySessionWaits(bool waiting)
{
    if (waiting == holdingSession_ || !window_)
        return;
    holdingSession_ = waiting;
    if (waiting)
        ShutdownBlockReasonCreate(window_.get(),
                                  ToUtf16(Say(form_.TextLanguage(), TextId::SendingAtSessionEnd)).c_str());
    else
        ShutdownBlockReasonDestroy(window_.get());
}

std::chrono::steady_clock::time_point ChatWindow::Now() const
{
    return std::chrono::steady_clock::now();
}

} // namespace subnetchat::win32
