#include "window/win32/startup_report.h"

#include "net/win32/utf16.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace subnetchat::win32 {

namespace {

constexpr char HowToAllowPort[] =
    "Windows needs no special privilege for port 25, so another program is most likely holding it "
    "(\"netstat -a -n -p UDP\" lists the ports in use), or Windows has reserved it "
    "(\"netsh interface ipv4 show excludedportrange protocol=udp\"). Free the port, then start subnetchat again.";

int Report(const std::string& message)
{
    // Under a console, or Wine, stderr is there too; a plain Windows start has none.
    std::fputs((message + "\n").c_str(), stderr);
    std::fflush(stderr);
    MessageBoxW(nullptr, ToUtf16(message).c_str(), L"subnetchat", MB_OK | MB_ICONERROR);
    return 1;
}

} // namespace

int ReportStartupFailure(const StartupError& error)
{
    return Report(StartupMessage(error, HowToAllowPort));
}

int ReportFatal(const char* what)
{
    return Report(std::string("subnetchat cannot start: ") + what);
}

} // namespace subnetchat::win32
