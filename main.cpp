#include "net/linux/capabilities.h"
#include "net/linux/udp_endpoint.h"
#include "window/qt/after_expose.h"
#include "window/qt/chat_window.h"
#include "window/qt/display_check.h"
#include "window/qt/end_signals.h"
#include "window/qt/last_hand_over.h"
#include "window/qt/startup_report.h"
#include "window/qt/user_language.h"

#include <QApplication>
#include <QIcon>

#include <malloc.h>

#include <iostream>

int main(int argc, char* argv[])
{
    using namespace subnetchat::linux_qt;

    // Before anything else: without a display Qt would abort with advice that does not help.
    if (const auto problem = MissingDisplayProblem(argc, argv)) {
        std::cerr << *problem << std::endl;
        return 1;
    }

    // The installed program binds port 25 by a file capability. Linux gives up a capability
    // thread by thread, so the port is bound and every capability dropped before Qt starts
    // its threads; Load then reports how that bind went.
    auto receiveEndpoint = std::make_unique<UdpEndpoint>();
    receiveEndpoint->BindAhead(subnetchat::ChatPort);
    if (const auto problem = DropCapabilities()) {
        std::cerr << CapabilityMessage(UiLanguage(), *problem) << std::endl;
        return 1;
    }

    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral(SUBNETCHAT_APP_ID));
    ChatWindow form(std::make_unique<UdpEndpoint>(), std::move(receiveEndpoint));
    if (const auto failure = form.Load()) {
        QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(SUBNETCHAT_APP_ID)));
        return ReportStartupFailure(*failure, std::cerr);
    }
    form.show();
    // A logout, Ctrl-C or the terminal's end closes the window as its close button does.
    // When the display goes, Qt ends the process itself; the lines waiting go out first.
    EndSignals endSignals([&form] { form.close(); });
    LastHandOver lastHandOver([&form] { form.HandOverBeforeEnd(); },
                              std::chrono::seconds(subnetchat::CloseWaitSeconds + 1));
    // Looking the icon up in the icon theme is slow next to the rest of start-up; the
    // window is painted first, and gets its icon right after. The look-up leaves most of
    // a megabyte of freed heap behind, which the allocator would keep while the window idles.
    AfterFirstExpose(form, [] {
        QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(SUBNETCHAT_APP_ID)));
        malloc_trim(0);
    });
    return app.exec();
}
