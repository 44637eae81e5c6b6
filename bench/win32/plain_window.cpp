// The Windows baseline: a plain Win32 window with the chat window's size, title and
// three stock controls in the same places and fonts, and nothing else.
//   bench_plain_window      the window alone, linked to user32 and gdi32 only
//   bench_plain_receiver receive
//                           the window, listing what reaches UDP port 25: up to 256
//                           datagrams per FD_READ, the list's redraw off during each
//                           batch (WM_SETREDRAW)
//   bench_plain_receiver STEP...
//                           the window after the chat program's own start-up work, up
//                           to STEP: winsock (started, a socket bound), adapters (the
//                           adapter table read), hostname
#include "window/win32/window_ids.h"

#ifdef BENCH_WINSOCK
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#endif
#include <windows.h>

#include <cwchar>
#include <vector>

namespace {

namespace ids = subnetchat::win32;

// Set in wWinMain before the socket is tied to the window, so ReadBatch finds it filled in from
// the first message on.
HWND list = nullptr;

#ifdef BENCH_WINSOCK
// Private messages start at WM_APP; one from that range cannot be taken for a system message or
// for a control's own WM_USER messages.
constexpr UINT SocketEvent = WM_APP + 1;
constexpr int Batch = 256;

SOCKET socket_ = INVALID_SOCKET;
// One pair of buffers serves every datagram. An IPv4 UDP payload is at most 65507 bytes, so none
// is cut short, and UTF-8 never becomes more UTF-16 units than it has bytes; the extra element is
// for the terminator.
std::vector<char> bytes(64 * 1024);
std::vector<wchar_t> text(64 * 1024 + 1);

// Runs on the window's thread for each FD_READ. The socket is non-blocking by then, so an empty
// queue makes recvfrom fail and ends the loop. After a full batch of 256, Winsock posts FD_READ
// again for what still waits, and other messages get their turn in between.
void ReadBatch()
{
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    for (int i = 0; i < Batch; ++i) {
        const int got = recvfrom(socket_, bytes.data(), int(bytes.size()), 0, nullptr, nullptr);
        if (got == SOCKET_ERROR)
            break;
        const int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), got, text.data(), int(text.size()) - 1);
        // An empty datagram converts to length 0 and is listed as an empty line.
        text[std::size_t(length > 0 ? length : 0)] = L'\0';
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.data()));
    }
    // Turning redraw back on paints nothing by itself; the invalidation below brings the new lines
    // to the screen.
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

// With a null window the socket is only bound and stays blocking; wWinMain asks for the
// notifications later. A failed socket call is caught by bind, which refuses the invalid handle.
bool Listen(HWND window)
{
    socket_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    const int wanted = 8 * 1024 * 1024;
    setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&wanted), sizeof wanted);
    // Zeroed, the address is INADDR_ANY: the port is taken on every local address.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(25);
    return bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0
        && (!window || WSAAsyncSelect(socket_, window, SocketEvent, FD_READ) == 0);
}

// Winsock is started and the port bound whatever the words say. The other steps are looked up
// separately, so "hostname" alone skips the adapter table, and "receive" matches neither.
bool StartupWork(const wchar_t* steps)
{
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0 || !Listen(nullptr))
        return false;
    if (std::wcsstr(steps, L"adapters")) {
        ULONG size = 16 * 1024;
        std::vector<unsigned char> table(size);
        GetAdaptersAddresses(AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                             nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(table.data()), &size);
    }
    if (std::wcsstr(steps, L"hostname")) {
        char name[256] = {};
        gethostname(name, sizeof name - 1);
    }
    return true;
}
#endif

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
#ifdef BENCH_WINSOCK
    case SocketEvent:
        if (WSAGETSELECTEVENT(lParam) == FD_READ)
            ReadBatch();
        return 0;
#endif
    // DefWindowProcW destroys the window on WM_CLOSE; the quit message posted here then ends the
    // loop in wWinMain.
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// For a child window the menu argument carries the control's id, by which GetDlgItem finds it from
// outside.
HWND Control(HWND parent, const wchar_t* className, const wchar_t* caption, DWORD style, DWORD extended, int x, int y,
             int w, int h, int id)
{
    return CreateWindowExW(extended, className, caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int showCommand)
{
#ifdef BENCH_WINSOCK
    const bool receive = std::wcscmp(commandLine, L"receive") == 0;
    if (!StartupWork(commandLine))
        return 1;
#else
    (void)commandLine;
#endif

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"bench.PlainWindow";
    RegisterClassExW(&windowClass);
    RECT frame{0, 0, 409, 306};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Form1", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                  instance, nullptr);
    HWND edit = Control(window, L"EDIT", L"", ES_AUTOHSCROLL | ES_LEFT, WS_EX_CLIENTEDGE, 96, 192, 217, 33, ids::InputBoxId);
    HWND button = Control(window, L"BUTTON", L"Send", BS_PUSHBUTTON, 0, 144, 248, 113, 33, ids::SendButtonId);
    list = Control(window, L"LISTBOX", L"", WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY, WS_EX_CLIENTEDGE, 72, 16,
                   265, 145, ids::MessageListId);
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    HFONT listFont = CreateFontW(-MulDiv(825, dpi, 7200), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ARABIC_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_DONTCARE,
                                 nullptr);
    const auto guiFont = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));
    SendMessageW(edit, WM_SETFONT, guiFont, FALSE);
    SendMessageW(button, WM_SETFONT, guiFont, FALSE);
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(listFont), FALSE);
#ifdef BENCH_WINSOCK
    if (receive && WSAAsyncSelect(socket_, window, SocketEvent, FD_READ) != 0)
        return 1;
#endif

    ShowWindow(window, showCommand);
    UpdateWindow(window);
    SetFocus(edit);
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    DeleteObject(listFont);
    return 0;
}
