#include "window/qt/startup_report.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace subnetchat::linux_qt {

namespace {

std::string HowToAllowPort()
{
    const QString program = QCoreApplication::applicationFilePath();
    return "Linux lets ordinary users bind only ports from 1024 up. To allow subnetchat to use port 25, run:\n"
           "sudo setcap cap_net_bind_service=+ep "
        + program.toStdString() + "\nthen start subnetchat again.";
}

} // namespace

int ReportStartupFailure(const StartupError& error, std::ostream& log)
{
    const std::string message = StartupMessage(error, HowToAllowPort());
    log << message << std::endl;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("subnetchat"), QString::fromStdString(message),
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("startupFailure"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return 1;
}

} // namespace subnetchat::linux_qt
