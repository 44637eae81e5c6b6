// Reads a running subnetchat.exe's window from outside, as a person's eyes would, and
// prints what it finds as one line of JSON (UTF-8). Run with the same WINEPREFIX.
//   form_probe state | glance | wait-form MS | wait-items N MS | wait-box MS | text-height LFHEIGHT
//              | set-text FILE | press-send | close | end-session MS [terminate] | serve
// A glance is the state without the list's items: each item is a message to the program,
// and thousands of them take seconds.
#include "net/win32/utf16.h"
#include "window/win32/window_ids.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

using subnetchat::win32::ToUtf16;
using subnetchat::win32::ToUtf8;
namespace ids = subnetchat::win32;

constexpr DWORD PollMs = 50;

std::string Json(const std::string& text)
{
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string WindowText(HWND window)
{
    // Asked by message: GetWindowText does not read other processes' controls.
    const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(std::size_t(length) + 1, L'\0');
    const auto copied = SendMessageW(window, WM_GETTEXT, WPARAM(length + 1), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::size_t(copied));
    return ToUtf8(text);
}

std::string ClassOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return ToUtf8(name);
}

HWND FindForm()
{
    HWND found = nullptr;
    EnumWindows(
        [](HWND window, LPARAM into) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (std::wcscmp(name, ids::ChatWindowClassName) == 0 && IsWindowVisible(window)) {
                *reinterpret_cast<HWND*>(into) = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

std::vector<HWND> MessageBoxes()
{
    std::vector<HWND> boxes;
    EnumWindows(
        [](HWND window, LPARAM into) -> BOOL {
            if (IsWindowVisible(window) && ClassOf(window) == "#32770")
                reinterpret_cast<std::vector<HWND>*>(into)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&boxes));
    return boxes;
}

std::string NameOf(HWND form, HWND control)
{
    if (!control)
        return "null";
    if (control == GetDlgItem(form, ids::InputBoxId))
        return "\"inputBox\"";
    if (control == GetDlgItem(form, ids::SendButtonId))
        return "\"sendButton\"";
    if (control == GetDlgItem(form, ids::MessageListId))
        return "\"messageList\"";
    return Json(ClassOf(control));
}

std::string Rect(HWND form, HWND control)
{
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(HWND_DESKTOP, form, reinterpret_cast<POINT*>(&r), 2);
    return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right - r.left) + ","
        + std::to_string(r.bottom - r.top) + "]";
}

// The text of the tooltip form holds for control, as the tooltip would show it now: asked
// for in the program's own memory, where the control writes it, without showing the tip.
std::string TipOf(HWND form, HWND control)
{
    struct Search {
        HWND owner;
        HWND tip;
    } search{form, nullptr};
    EnumWindows(
        [](HWND window, LPARAM into) -> BOOL {
            auto* found = reinterpret_cast<Search*>(into);
            if (ClassOf(window) == "tooltips_class32" && GetWindow(window, GW_OWNER) == found->owner) {
                found->tip = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    DWORD pid = 0;
    GetWindowThreadProcessId(form, &pid);
    HANDLE process = search.tip ? OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid)
                                : nullptr;
    if (!process)
        return "null";
    constexpr std::size_t TextChars = 2048;
    auto* remote = static_cast<char*>(
        VirtualAllocEx(process, nullptr, sizeof(TTTOOLINFOW) + TextChars * sizeof(wchar_t), MEM_COMMIT, PAGE_READWRITE));
    std::string text = "null";
    if (remote) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = form;
        tool.uId = reinterpret_cast<UINT_PTR>(control);
        tool.lpszText = reinterpret_cast<wchar_t*>(remote + sizeof tool);
        std::wstring read(TextChars, L'\0');
        if (WriteProcessMemory(process, remote, &tool, sizeof tool, nullptr)
            && WriteProcessMemory(process, remote + sizeof tool, read.data(), sizeof(wchar_t), nullptr)) {
            SendMessageW(search.tip, TTM_GETTEXTW, TextChars, reinterpret_cast<LPARAM>(remote));
            if (ReadProcessMemory(process, remote + sizeof tool, read.data(), TextChars * sizeof(wchar_t), nullptr)) {
                read.resize(std::wcslen(read.c_str()));
                text = Json(ToUtf8(read));
            }
        }
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return text;
}

std::string Control(HWND form, int id, const char* name, bool withItems)
{
    HWND control = GetDlgItem(form, id);
    if (!control)
        return Json(name) + ":null";
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    std::string out = Json(name) + ":{\"class\":" + Json(ClassOf(control)) + ",\"rect\":" + Rect(form, control)
        + ",\"text\":" + Json(WindowText(control)) + ",\"tabstop\":" + ((style & WS_TABSTOP) ? "true" : "false")
        + ",\"visible\":" + (IsWindowVisible(control) ? "true" : "false");
    if (id == ids::SendButtonId)
        out += ",\"tip\":" + TipOf(form, control);
    if (id == ids::MessageListId) {
        // A list's items are as high as its font's characters: the font, seen from outside.
        out += ",\"item_height\":" + std::to_string(SendMessageW(control, LB_GETITEMHEIGHT, 0, 0));
        const auto count = SendMessageW(control, LB_GETCOUNT, 0, 0);
        // The first row selected, or -1; then how many are.
        const auto selectedCount = SendMessageW(control, LB_GETSELCOUNT, 0, 0);
        int firstSelected = -1;
        if (selectedCount > 0)
            SendMessageW(control, LB_GETSELITEMS, 1, reinterpret_cast<LPARAM>(&firstSelected));
        out += ",\"selected\":" + std::to_string(firstSelected);
        out += ",\"selected_count\":" + std::to_string(selectedCount < 0 ? 0 : selectedCount);
        // Sideways, in pixels: how wide it shows the rows, how far right (Wine's list box
        // gives a row's place as running to there), and how far it can go (its horizontal
        // extent). Its scroll bar cannot be read from another process.
        RECT row{};
        RECT inside{};
        GetClientRect(control, &inside);
        if (count > 0)
            SendMessageW(control, LB_GETITEMRECT, WPARAM(SendMessageW(control, LB_GETTOPINDEX, 0, 0)),
                         reinterpret_cast<LPARAM>(&row));
        out += ",\"sideways\":[" + std::to_string(inside.right) + "," + std::to_string(row.right) + ","
            + std::to_string(SendMessageW(control, LB_GETHORIZONTALEXTENT, 0, 0)) + "]";
        out += ",\"top\":" + std::to_string(SendMessageW(control, LB_GETTOPINDEX, 0, 0));
        out += ",\"count\":" + std::to_string(count);
        if (!withItems)
            return out + "}";
        out += ",\"items\":[";
        for (LRESULT i = 0; i < count; ++i) {
            const auto length = SendMessageW(control, LB_GETTEXTLEN, WPARAM(i), 0);
            std::wstring item(std::size_t(length < 0 ? 0 : length) + 1, L'\0');
            const auto copied = SendMessageW(control, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item.data()));
            item.resize(std::size_t(copied < 0 ? 0 : copied));
            out += (i ? "," : "") + Json(ToUtf8(item));
        }
        out += "]";
    }
    return out + "}";
}

std::string Boxes()
{
    std::string out = "[";
    bool first = true;
    for (HWND box : MessageBoxes()) {
        std::string text;
        // Windows reads the text right to left; Wine mirrors the whole box.
        bool rightToLeft = (GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
        for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            if (ClassOf(child) == "Static") {
                text += WindowText(child);
                rightToLeft = rightToLeft || (GetWindowLongW(child, GWL_EXSTYLE) & WS_EX_RTLREADING) != 0;
            }
        }
        out += std::string(first ? "" : ",") + "{\"title\":" + Json(WindowText(box)) + ",\"text\":" + Json(text)
            + ",\"owned\":" + (GetWindow(box, GW_OWNER) ? "true" : "false")
            + ",\"right_to_left\":" + (rightToLeft ? "true" : "false") + "}";
        first = false;
    }
    return out + "]";
}

// The full path of the program that made the window.
std::string ProgramOf(HWND window)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return "";
    wchar_t path[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    const bool ok = QueryFullProcessImageNameW(process, 0, path, &length);
    CloseHandle(process);
    return ok ? ToUtf8(std::wstring(path, length)) : "";
}

template <typename Function>
Function DllFunction(const wchar_t* dll, const char* name)
{
    HMODULE module = LoadLibraryW(dll);
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// The scales of the window's monitor and of the whole system, which may differ: the
// window must take its monitor's.
std::string Dpis(HWND form)
{
    const auto forMonitor = DllFunction<HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*)>(L"shcore.dll", "GetDpiForMonitor");
    const auto forSystem = DllFunction<UINT(WINAPI*)()>(L"user32.dll", "GetDpiForSystem");
    UINT x = 0, y = 0;
    if (!forMonitor || forMonitor(MonitorFromWindow(form, MONITOR_DEFAULTTONEAREST), 0 /* effective */, &x, &y) != S_OK)
        y = 0;
    return ",\"monitor_dpi\":" + std::to_string(y) + ",\"system_dpi\":" + std::to_string(forSystem ? forSystem() : 0);
}

std::string State(bool withItems)
{
    HWND form = FindForm();
    std::string out = "{\"boxes\":" + Boxes();
    if (!form)
        return out + ",\"form\":null}";
    RECT client{};
    GetClientRect(form, &client);
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &thread);
    out += ",\"form\":{\"caption\":" + Json(WindowText(form)) + ",\"program\":" + Json(ProgramOf(form))
        + ",\"client\":[" + std::to_string(client.right) + ","
        + std::to_string(client.bottom) + "]" + Dpis(form) + ",\"foreground\":" + (GetForegroundWindow() == form ? "true" : "false")
        + ",\"focus\":" + NameOf(form, thread.hwndFocus) + ",\"tab_order\":[";
    // Where Tab leads from the input box, four steps: it must come back round.
    HWND at = GetDlgItem(form, ids::InputBoxId);
    for (int step = 0; step < 4; ++step) {
        at = GetNextDlgTabItem(form, at, FALSE);
        out += (step ? "," : "") + NameOf(form, at);
    }
    out += "]," + Control(form, ids::InputBoxId, "inputBox", false) + "," + Control(form, ids::SendButtonId, "sendButton", false)
        + "," + Control(form, ids::MessageListId, "messageList", withItems) + "}";
    return out + "}";
}

int ItemCount()
{
    HWND form = FindForm();
    HWND list = form ? GetDlgItem(form, ids::MessageListId) : nullptr;
    return list ? int(SendMessageW(list, LB_GETCOUNT, 0, 0)) : -1;
}

template <typename Ready>
bool WaitFor(DWORD limitMs, Ready ready)
{
    const ULONGLONG until = GetTickCount64() + limitMs;
    while (!ready()) {
        if (GetTickCount64() >= until)
            return false;
        Sleep(PollMs);
    }
    return true;
}

// How high the characters of the list's kind of font are, made here at lfHeight height.
int TextHeight(int height)
{
    HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ARABIC_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_DONTCARE, nullptr);
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    DeleteObject(font);
    return int(metrics.tmHeight);
}

int Print(bool ok, bool withItems = true)
{
    const std::string line = State(withItems) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return ok ? 0 : 3;
}

// Sizes as the program's own window has them, in the monitor's pixels: a process unaware
// of dpi is given them scaled down to 96 dpi.
void SeeDevicePixels()
{
    const auto setAwareness = DllFunction<BOOL(WINAPI*)(HANDLE)>(L"user32.dll", "SetProcessDpiAwarenessContext");
    const auto perMonitorV2 = reinterpret_cast<HANDLE>(-4), perMonitor = reinterpret_cast<HANDLE>(-3);
    if (!setAwareness || (!setAwareness(perMonitorV2) && !setAwareness(perMonitor)))
        SetProcessDPIAware();
}

// One command, its words as on the command line: prints what it found, returns its status.
int Run(const std::vector<std::wstring>& words)
{
    const std::wstring command = words.empty() ? L"state" : words[0];
    const auto word = [&](std::size_t at) { return at < words.size() ? words[at].c_str() : L""; };
    const auto number = [&](std::size_t at) { return DWORD(std::wcstoul(word(at), nullptr, 10)); };
    if (command == L"state")
        return Print(true);
    if (command == L"glance")
        return Print(true, false);
    if (command == L"wait-form")
        return Print(WaitFor(number(1), [] { return FindForm() != nullptr; }));
    if (command == L"wait-items") {
        const int wanted = int(number(1));
        return Print(WaitFor(number(2), [wanted] { return ItemCount() >= wanted; }));
    }
    if (command == L"wait-box")
        return Print(WaitFor(number(1), [] { return !MessageBoxes().empty(); }));
    if (command == L"text-height") {
        const int height = int(std::wcstol(word(1), nullptr, 10));
        std::printf("{\"text_height\":%d}\n", TextHeight(height));
        return 0;
    }
    if (command == L"set-text") {
        // The input box holds the UTF-8 text of a file, as an assistive tool would put it there.
        HWND form = FindForm();
        FILE* file = words.size() > 1 ? _wfopen(word(1), L"rb") : nullptr;
        if (!file)
            return 3;
        std::string text;
        char chunk[4096];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
            text.append(chunk, got);
        std::fclose(file);
        const std::wstring wide = ToUtf16(text);
        return form && SendMessageW(GetDlgItem(form, ids::InputBoxId), WM_SETTEXT, 0,
                                    reinterpret_cast<LPARAM>(wide.c_str()))
            ? Print(true)
            : 3;
    }
    if (command == L"press-send") {
        // What a click on Send comes to, without the window coming in front.
        HWND form = FindForm();
        if (form)
            PostMessageW(form, WM_COMMAND, MAKEWPARAM(ids::SendButtonId, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(form, ids::SendButtonId)));
        return form ? 0 : 3;
    }
    if (command == L"end-session") {
        // As the Restart Manager closes a program for an upgrade: asks, then tells each of
        // its windows, and with `terminate` ends the process the moment the window has
        // answered, as Windows may.
        HWND form = FindForm();
        if (!form)
            return 3;
        DWORD pid = 0;
        GetWindowThreadProcessId(form, &pid);
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        DWORD_PTR allowed = 0;
        const bool asked = SendMessageTimeoutW(form, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP, SMTO_NORMAL,
                                               number(1), &allowed) != 0;
        const ULONGLONG start = GetTickCount64();
        DWORD_PTR ignored = 0;
        const bool told = asked && allowed
            && SendMessageTimeoutW(form, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, SMTO_NORMAL, number(1), &ignored)
                != 0;
        const ULONGLONG took = GetTickCount64() - start;
        const bool terminate = std::wcscmp(word(2), L"terminate") == 0;
        const bool terminated = told && terminate && process && TerminateProcess(process, 0x7F);
        if (process)
            CloseHandle(process);
        std::printf("{\"answered\":%s,\"allowed\":%s,\"told\":%s,\"took_ms\":%llu,\"terminated\":%s}\n",
                    asked ? "true" : "false", allowed ? "true" : "false", told ? "true" : "false", took,
                    terminated ? "true" : "false");
        return told && (terminated || !terminate) ? 0 : 3;
    }
    if (command == L"move") {
        // By Windows, so that Wine knows where its window is and moves its X window.
        HWND form = FindForm();
        const int left = int(std::wcstol(word(1), nullptr, 10));
        const int top = int(std::wcstol(word(2), nullptr, 10));
        return Print(form && SetWindowPos(form, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    }
    if (command == L"close") {
        HWND form = FindForm();
        if (form)
            PostMessageW(form, WM_CLOSE, 0, 0);
        return form ? 0 : 3;
    }
    std::fputs("usage: form_probe state|glance|wait-form MS|wait-items N MS|wait-box MS|text-height LFHEIGHT|set-text FILE"
               "|press-send|move LEFT TOP|close|end-session MS [terminate]|serve\n",
               stderr);
    return 2;
}

// Commands read from stdin, one a line, its words apart by tabs; each answered by what it
// prints and then "#end STATUS". Started once, it saves a Wine process start a look.
int Serve()
{
    char line[16384];
    while (std::fgets(line, sizeof line, stdin)) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        std::vector<std::wstring> words;
        for (std::size_t from = 0;;) {
            const std::size_t tab = text.find('\t', from);
            words.push_back(ToUtf16(text.substr(from, tab - from)));
            if (tab == std::string::npos)
                break;
            from = tab + 1;
        }
        const int status = Run(words);
        std::printf("#end %d\n", status);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    SeeDevicePixels();
    if (argc > 1 && std::wcscmp(argv[1], L"serve") == 0)
        return Serve();
    return Run(std::vector<std::wstring>(argv + 1, argv + argc));
}
