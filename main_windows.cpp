#include "net/win32/winsock_endpoint.h"
#include "window/win32/chat_window.h"
#include "window/win32/message_loop.h"
#include "window/win32/startup_report.h"

#include <exception>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand)
{
    using namespace subnetchat::win32;
    try {
        ChatWindow form(std::make_unique<WinsockEndpoint>(), std::make_unique<WinsockEndpoint>());
        if (const auto failure = form.Load())
            return ReportStartupFailure(*failure);
        form.Show(showCommand);
        // Closed for an upgrade by Windows Installer, it is started again afterwards; a crash
        // or a hang is not repeated.
        RegisterApplicationRestart(nullptr, RESTART_NO_CRASH | RESTART_NO_HANG);
        return RunMessageLoop(form);
    } catch (const std::exception& problem) {
        return ReportFatal(problem.what());
    }
}
