#include "net/linux/udp_endpoint.h"
#include "window/qt/form1.h"
#include "window/qt/startup_report.h"

#include <QApplication>

#include <iostream>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    subnetchat::Form1 form(std::make_unique<subnetchat::UdpEndpoint>(), std::make_unique<subnetchat::UdpEndpoint>());
    if (const auto failure = form.Load())
        return subnetchat::ReportStartupFailure(*failure, std::cerr);
    form.show();
    return app.exec();
}
