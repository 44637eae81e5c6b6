#include "window/win32/form1.h"

#include "net/win32/utf16.h"
#include "window/form1_layout.h"
#include "window/one_line.h"
#include "window/send_problems.h"
#include "window/win32/clipboard.h"
#include "window/win32/control_ids.h"
#include "window/win32/dpi.h"
#include "window/win32/resource_ids.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace subnetchat::win32 {

namespace {

// Until the window knows its monitor.
constexpr int StartDpi = 96;
constexpr DWORD FormStyle = WS_OVERLAPPEDWINDOW;
constexpr UINT ShowProblems = WM_APP + 1;
// WM_GETDPISCALEDSIZE of Windows 10, which the headers for older targets leave out.
constexpr UINT GetDpiScaledSize = 0x02E4;
constexpr UINT_PTR GiveUpTimer = 1;
constexpr UINT RedrawList = WM_APP + 2;
// While arrivals keep coming, the list is drawn this often: drawing it costs more than
// adding a few hundred items.
constexpr ULONGLONG ListRedrawMs = 100;
constexpr wchar_t Title[] = L"Form1";

// Under a console, or Wine, stderr is there; a plain Windows start has none, and loses it.
void SayOnStderr(const std::string& message)
{
    std::fputs(("subnetchat: " + message + "\n").c_str(), stderr);
    std::fflush(stderr);
}

[[noreturn]] void ThrowLastError(const char* what)
{
    throw std::system_error(int(GetLastError()), std::system_category(), what);
}

// The program's own icon at the size Windows asks for; a program built without it gets
// the standard one.
HICON ProgramIcon(int widthMetric, int heightMetric)
{
    auto* icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(SUBNETCHAT_ICON_ID),
                                               IMAGE_ICON, GetSystemMetrics(widthMetric),
                                               GetSystemMetrics(heightMetric), LR_DEFAULTCOLOR));
    return icon ? icon : LoadIconW(nullptr, IDI_APPLICATION);
}

void RegisterFormClass(WNDPROC procedure)
{
    static const bool registered = [procedure] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hIcon = ProgramIcon(SM_CXICON, SM_CYICON);
        windowClass.hIconSm = ProgramIcon(SM_CXSMICON, SM_CYSMICON);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = Form1ClassName;
        return RegisterClassExW(&windowClass) != 0;
    }();
    if (!registered)
        ThrowLastError("RegisterClassEx");
}

HWND CreateControl(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, DWORD extendedStyle,
                   const Rect& twips, int id)
{
    const Rect place = ToPixels(twips, StartDpi);
    HWND control = CreateWindowExW(extendedStyle, className, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style,
                                   place.left, place.top, place.width, place.height, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                   nullptr);
    if (!control)
        ThrowLastError("CreateWindowEx");
    return control;
}

void Place(HWND control, const Rect& twips, int dpi)
{
    const Rect place = ToPixels(twips, dpi);
    SetWindowPos(control, nullptr, place.left, place.top, place.width, place.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

Form1::Form1(std::unique_ptr<DatagramEndpoint> winsock1, std::unique_ptr<DatagramEndpoint> winsock2)
    : winsock1_(std::move(winsock1))
    , winsock2_(std::move(winsock2))
    , form_(*winsock1_, *winsock2_, *this)
{
    RegisterFormClass(&Procedure);
    const SIZE frame = FrameSize(ToPixels(Form1Twips.client, StartDpi), FormStyle, StartDpi);
    window_.reset(CreateWindowExW(0, Form1ClassName, Title, FormStyle, CW_USEDEFAULT, CW_USEDEFAULT, frame.cx,
                                  frame.cy, nullptr, nullptr, GetModuleHandleW(nullptr), this));
    if (!window_)
        ThrowLastError("CreateWindowEx");
    CreateControls();
    // At the resolution of the monitor the window came up on.
    const int dpi = WindowDpi(window_.get());
    if (dpi != StartDpi) { // else it has that size already
        const SIZE sized = FrameSize(ToPixels(Form1Twips.client, dpi), FormStyle, dpi);
        SetWindowPos(window_.get(), nullptr, 0, 0, sized.cx, sized.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    LayOut(dpi);
}

Form1::~Form1()
{
    // While every member the window's procedures use is still there.
    window_.reset();
}

void Form1::CreateControls()
{
    // Creation order is tab order: Text1, Command1, text2.
    text1_ = CreateControl(window_.get(), L"EDIT", L"", ES_AUTOHSCROLL | ES_LEFT, WS_EX_CLIENTEDGE, Form1Twips.text1,
                           Text1Id);
    command1_ = CreateControl(window_.get(), L"BUTTON", L"Send", BS_PUSHBUTTON, 0, Form1Twips.command1, Command1Id);
    text2_ = CreateControl(window_.get(), L"LISTBOX", L"", WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY,
                           WS_EX_CLIENTEDGE, Form1Twips.text2, Text2Id);

    // A pasted text is never cut short here; a line too long to send is refused whole.
    SendMessageW(text1_, EM_SETLIMITTEXT, 0, 0);

    SetWindowLongPtrW(text1_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    editProcedure_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(text1_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Text1Procedure)));
    lastFocus_ = text1_;
}

void Form1::LayOut(int dpi)
{
    // Each control takes its new font before the old one goes.
    FontHandle listFont = ListFont(dpi);
    FontHandle dialogFont = DialogFont(dpi);
    const auto dialog = reinterpret_cast<WPARAM>(dialogFont ? dialogFont.get() : GetStockObject(DEFAULT_GUI_FONT));
    SendMessageW(text1_, WM_SETFONT, dialog, TRUE);
    SendMessageW(command1_, WM_SETFONT, dialog, TRUE);
    SendMessageW(text2_, WM_SETFONT, reinterpret_cast<WPARAM>(listFont.get()), TRUE);
    listFont_ = std::move(listFont);
    dialogFont_ = std::move(dialogFont);

    Place(text1_, Form1Twips.text1, dpi);
    Place(command1_, Form1Twips.command1, dpi);
    Place(text2_, Form1Twips.text2, dpi);
}

std::optional<StartupError> Form1::Load()
{
    return form_.Load();
}

void Form1::Show(int showCommand)
{
    ShowWindow(window_.get(), showCommand);
    UpdateWindow(window_.get());
    SetFocus(text1_);
}

bool Form1::HandleDialogKeys(MSG& message)
{
    if (!window_)
        return false;
    // Enter on the focused Send button presses it, the keypad's Enter as well; the dialog
    // keys alone do not always do it for the keypad's.
    if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN && message.hwnd == command1_) {
        SendMessageW(window_.get(), WM_COMMAND, MAKEWPARAM(Command1Id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(command1_));
        return true;
    }
    return IsDialogMessageW(window_.get(), &message);
}

LRESULT CALLBACK Form1::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* self = reinterpret_cast<Form1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self || !self->window_)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->OnMessage(message, wParam, lParam);
}

LRESULT Form1::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND window = window_.get();
    switch (message) {
    case WM_COMMAND:
        // Enter elsewhere than in Text1 comes as IDOK and, as in the other window, sends nothing.
        if (LOWORD(wParam) == Command1Id && HIWORD(wParam) == BN_CLICKED) {
            form_.SendToAll();
            SetFocus(text1_); // the next line can be typed at once
        }
        return 0;
    case WM_ACTIVATE:
        // Focus goes back to the control that had it when the window was left.
        active_ = LOWORD(wParam) != WA_INACTIVE;
        if (!active_) {
            if (HWND focus = GetFocus(); focus && IsChild(window, focus))
                lastFocus_ = focus;
        } else {
            StopFlashing();
            if (lastFocus_)
                SetFocus(lastFocus_);
        }
        return 0;
    case ShowProblems:
        ShowWaitingProblems();
        return 0;
    case GetDpiScaledSize: {
        // Moving to a monitor of another resolution: the same twips there.
        const int dpi = int(wParam);
        *reinterpret_cast<SIZE*>(lParam) = FrameSize(ToPixels(Form1Twips.client, dpi), FormStyle, dpi);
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
        // With lines still going out, the window goes at once and the process ends once
        // they are all handed over, or after CloseWaitSeconds, saying so on stderr.
        if (!closing_ && form_.LinesWaiting() == 0)
            return DefWindowProcW(window, message, wParam, lParam);
        if (!closing_)
            CloseWhenSent();
        return 0;
    case WM_TIMER:
        if (wParam == GiveUpTimer) {
            KillTimer(window, GiveUpTimer);
            SayOnStderr(GaveUpSendingMessage(form_.LinesWaiting(), CloseWaitSeconds));
            exitCode_ = 1;
            DestroyWindow(window);
        }
        return 0;
    case RedrawList:
        // Later while more arrivals wait in the queue, unless the list has waited long enough.
        if ((HIWORD(GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE) != 0
            && GetTickCount64() - listRedrawHeldSince_ < ListRedrawMs && PostMessageW(window, RedrawList, 0, 0))
            return 0;
        RedrawItems();
        return 0;
    case WM_DESTROY:
        PostQuitMessage(exitCode_);
        return 0;
    case WM_NCDESTROY:
        // The handle is gone; nothing is left to destroy.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        (void)window_.release();
        text1_ = command1_ = text2_ = lastFocus_ = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void Form1::CloseWhenSent()
{
    closing_ = true;
    ShowWindow(window_.get(), SW_HIDE);
    // No window is left to show them in.
    for (; !problems_.empty(); problems_.pop_front())
        SayOnStderr(problems_.front());
    SetTimer(window_.get(), GiveUpTimer, UINT(CloseWaitSeconds * 1000), nullptr);
    form_.Close([this] { DestroyWindow(window_.get()); }, SayOnStderr);
}

LRESULT CALLBACK Form1::Text1Procedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<Form1*>(GetWindowLongPtrW(edit, GWLP_USERDATA));
    const WNDPROC original = self ? self->editProcedure_ : DefWindowProcW;
    switch (message) {
    case WM_GETDLGCODE:
        // Enter must reach the box as character 13 instead of being taken by the dialog keys.
        if (wParam == VK_RETURN)
            return CallWindowProcW(original, edit, message, wParam, lParam) | DLGC_WANTALLKEYS;
        break;
    case WM_CHAR:
        if (wParam == 13 && self) {
            self->form_.SendToAll();
            return 0;
        }
        // Typed text is let through unless it would make the line too long to send.
        if (wParam >= 0x20 && self) {
            const char16_t typed = char16_t(wParam);
            if (!self->Text1Takes(Utf8Size(std::u16string_view(&typed, 1))))
                return 0;
        }
        break;
    case WM_KEYDOWN:
        // Shift+Insert pastes as Ctrl+V does, but some edit controls do it without WM_PASTE.
        if (wParam == VK_INSERT && (GetKeyState(VK_SHIFT) & 0x8000) && !(GetKeyState(VK_CONTROL) & 0x8000) && self) {
            self->PasteIntoText1();
            return 0;
        }
        break;
    case WM_PASTE:
        if (self) {
            self->PasteIntoText1();
            return 0;
        }
        break;
    default:
        break;
    }
    return CallWindowProcW(original, edit, message, wParam, lParam);
}

void Form1::PasteIntoText1()
{
    // The edit control would keep only what comes before the first line break.
    const std::wstring pasted = ClipboardText(text1_);
    if (pasted.empty())
        return;
    const std::string line = OneLineInput(ToUtf8(pasted));
    if (Text1Takes(line.size()))
        SendMessageW(text1_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(ToUtf16(line).c_str()));
}

bool Form1::Text1Takes(std::size_t replacementBytes)
{
    // In place of the selection, or at the caret.
    const std::wstring text = Text1Utf16();
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(text1_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    start = std::min<DWORD>(start, DWORD(text.size()));
    end = std::clamp<DWORD>(end, start, DWORD(text.size()));
    const std::u16string_view units(reinterpret_cast<const char16_t*>(text.data()), text.size());
    const std::size_t after = Utf8Size(units.substr(0, start)) + Utf8Size(units.substr(end)) + replacementBytes;
    if (form_.InputFits(after))
        return true;
    form_.RefuseInput(after);
    return false;
}

std::wstring Form1::Text1Utf16() const
{
    const int length = GetWindowTextLengthW(text1_);
    if (length <= 0)
        return {};
    std::wstring text(std::size_t(length) + 1, L'\0');
    const int copied = GetWindowTextW(text1_, text.data(), length + 1);
    text.resize(std::size_t(copied > 0 ? copied : 0));
    return text;
}

std::string Form1::InputText() const
{
    return ToUtf8(Text1Utf16());
}

void Form1::SetInputText(const std::string& text)
{
    SetWindowTextW(text1_, ToUtf16(text).c_str());
}

void Form1::AddItem(const std::string& text)
{
    // Arrivals come in batches: the list (its scroll bar above all) is drawn from the
    // message loop, once for many items, instead of once an item.
    if (!listRedrawPending_ && PostMessageW(window_.get(), RedrawList, 0, 0)) {
        SendMessageW(text2_, WM_SETREDRAW, FALSE, 0);
        listRedrawPending_ = true;
        listRedrawHeldSince_ = GetTickCount64();
    }
    // Appended at the end; neither selected nor scrolled to. The list box holds the row as
    // shown: it would end the text at a NUL, and draw no line break.
    SendMessageW(text2_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ToUtf16(ShownLine(text)).c_str()));
}

void Form1::RedrawItems()
{
    listRedrawPending_ = false;
    SendMessageW(text2_, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(text2_, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
}

void Form1::ShowSendProblem(const std::string& message)
{
    // Shown from the message loop, after the code that found the problem has returned,
    // so a sweep that is under way goes on while the box is up.
    problems_.push_back(message);
    PostMessageW(window_.get(), ShowProblems, 0, 0);
}

void Form1::ShowWaitingProblems()
{
    // A message box runs its own message loop: arrivals keep being listed, and one box
    // at a time comes up.
    if (showingProblem_)
        return;
    showingProblem_ = true;
    while (!problems_.empty() && window_) {
        const std::wstring text = ToUtf16(problems_.front());
        problems_.pop_front();
        MessageBoxW(window_.get(), text.c_str(), Title, MB_OK | MB_ICONWARNING);
    }
    showingProblem_ = false;
}

void Form1::AskForAttention()
{
    // Once until the window is next active: a flood must not cost a request a line, nor
    // a question to the system.
    if (flashing_ || !window_ || active_)
        return;
    flashing_ = true;
    FLASHWINFO flash{};
    flash.cbSize = sizeof flash;
    flash.hwnd = window_.get();
    flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG; // until the window comes to the foreground
    FlashWindowEx(&flash);
}

void Form1::StopFlashing()
{
    // Windows stops by itself on activation; said all the same, for window systems that do not.
    if (!flashing_)
        return;
    flashing_ = false;
    FLASHWINFO flash{};
    flash.cbSize = sizeof flash;
    flash.hwnd = window_.get();
    flash.dwFlags = FLASHW_STOP;
    FlashWindowEx(&flash);
}

} // namespace subnetchat::win32
