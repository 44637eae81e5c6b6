// Drives and reads a chat window (subnetchat.exe or bench_plain_window) from outside,
// under the same Wine, for bench/run_windows.py. Finds the visible top-level window
// titled "Form1" that has the list; prints "key value" lines.
//   win_probe burst N LIMIT_MS [keys]  from the first item listed until N are: the time
//                                      it took; with "keys", a key pressed every 25 ms
//                                      meanwhile and how long each took to reach the input box
//   win_probe wait-items N LIMIT_MS    until the list holds N items
//   win_probe sweep TEXT COUNT PAUSE_MS types TEXT into the input box and clicks Send, COUNT times
#include "window/win32/window_ids.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace ids = subnetchat::win32;

// Limits a single question, not a whole command: an unanswered one can carry a command this far
// past its own LIMIT_MS.
constexpr UINT AskLimitMs = 10000;

struct Form {
    HWND window = nullptr;
    HWND inputBox = nullptr;
    HWND sendButton = nullptr;
    HWND messageList = nullptr;
};

Form FindForm()
{
    Form form;
    EnumWindows(
        [](HWND window, LPARAM into) -> BOOL {
            wchar_t title[16] = {};
            GetWindowTextW(window, title, 16);
            if (!IsWindowVisible(window) || std::wcscmp(title, L"Form1") != 0 || !GetDlgItem(window, ids::MessageListId))
                return TRUE;
            reinterpret_cast<Form*>(into)->window = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&form));
    if (form.window) {
        form.inputBox = GetDlgItem(form.window, ids::InputBoxId);
        form.sendButton = GetDlgItem(form.window, ids::SendButtonId);
        form.messageList = GetDlgItem(form.window, ids::MessageListId);
    }
    return form;
}

// Gives -1 when the window does not answer in time. A real item count is never negative, so the
// loops that poll the list take -1 as the end.
LRESULT Ask(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, AskLimitMs, &result))
        return -1;
    return LRESULT(result);
}

// The counter's frequency is fixed while the system runs, so it is read once. At 10 MHz, 25000
// ticks are 2.5 ms.
double NowMs()
{
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

// Looks at least once, even with a limit of 0; when time runs out the returned window is null.
Form WaitForm(DWORD limitMs)
{
    const double until = NowMs() + limitMs;
    Form form = FindForm();
    while (!form.window && NowMs() < until) {
        Sleep(20);
        form = FindForm();
    }
    return form;
}

// SendInput types into whatever has the keyboard focus, not into a given window, so Burst brings
// the form to the front first. Press and release go in one call, so no other input falls between
// them.
void PressKey()
{
    INPUT keys[2]{};
    for (INPUT& key : keys) {
        key.type = INPUT_KEYBOARD;
        key.ki.wVk = 'X';
        key.ki.wScan = WORD(MapVirtualKeyW('X', MAPVK_VK_TO_VSC));
    }
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

int Burst(const Form& form, int wanted, DWORD limitMs, bool keys)
{
    const double until = NowMs() + limitMs;
    if (keys)
        SetForegroundWindow(form.window);
    LRESULT count = Ask(form.messageList, LB_GETCOUNT);
    const LRESULT before = count; // the first item is the burst's start
    std::printf("ready\n");
    std::fflush(stdout);
    while (count == before && NowMs() < until) {
        Sleep(1);
        count = Ask(form.messageList, LB_GETCOUNT);
    }
    const double first = NowMs();
    const LRESULT firstCount = count;
    std::vector<double> latencies;
    double nextKey = first + 25;
    while (count >= 0 && count < wanted && NowMs() < until) {
        if (keys && NowMs() >= nextKey) {
            const LRESULT length = Ask(form.inputBox, WM_GETTEXTLENGTH);
            const double pressed = NowMs();
            PressKey();
            while (Ask(form.inputBox, WM_GETTEXTLENGTH) == length && NowMs() < until)
                Sleep(1);
            latencies.push_back(NowMs() - pressed);
            nextKey = NowMs() + 25;
        } else {
            Sleep(2);
        }
        count = Ask(form.messageList, LB_GETCOUNT);
    }
    const double last = NowMs();
    std::printf("listed %ld\nfirst_count %ld\nseconds %.6f\n", long(count), long(firstCount), (last - first) / 1000.0);
    for (double ms : latencies)
        std::printf("key_ms %.3f\n", ms);
    return count >= wanted ? 0 : 3;
}

int WaitItems(const Form& form, int wanted, DWORD limitMs)
{
    const double until = NowMs() + limitMs;
    LRESULT count = Ask(form.messageList, LB_GETCOUNT);
    while (count >= 0 && count < wanted && NowMs() < until) {
        Sleep(5);
        count = Ask(form.messageList, LB_GETCOUNT);
    }
    std::printf("listed %ld\n", long(count));
    return count >= wanted ? 0 : 3;
}

int Sweep(const Form& form, const char* text, int times, DWORD pauseMs)
{
    std::wstring wide(std::strlen(text) + 1, L'\0');
    wide.resize(std::size_t(MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), int(wide.size())) - 1));
    for (int i = 0; i < times; ++i) {
        Ask(form.inputBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
        Ask(form.window, WM_COMMAND, MAKEWPARAM(ids::SendButtonId, BN_CLICKED), reinterpret_cast<LPARAM>(form.sendButton));
        Sleep(pauseMs);
    }
    std::printf("swept %d\n", times);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "none") // a program started only to start Wine's own services
        return 0;
    // Comes before the arguments are checked, so without a form even a mistyped command ends in
    // no_form.
    const Form form = WaitForm(30000);
    if (!form.window) {
        std::printf("no_form 1\n");
        return 3;
    }
    // A missing or non-numeric argument counts as 0.
    const auto number = [&](int at) { return argc > at ? std::atoi(argv[at]) : 0; };
    if (command == "burst" && argc >= 4)
        return Burst(form, number(2), DWORD(number(3)), argc > 4 && std::strcmp(argv[4], "keys") == 0);
    if (command == "wait-items" && argc == 4)
        return WaitItems(form, number(2), DWORD(number(3)));
    if (command == "sweep" && argc == 5)
        return Sweep(form, argv[2], number(3), DWORD(number(4)));
    std::fprintf(stderr, "usage: win_probe none | burst N LIMIT_MS [keys] | wait-items N LIMIT_MS | sweep TEXT COUNT PAUSE_MS\n");
    return 2;
}
