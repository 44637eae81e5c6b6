/*
 * Words a startup failure in the user's language and reports it twice, first to the log stream and
 * then in a modal box, and words capability failures.
 */
#include "window/qt/startup_report.h"

#include "window/program_name.h"
#include "window/qt/user_language.h"
#include "window/texts.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace subnetchat::linux_qt {

int ReportStartupFailure(const StartupError& error, std::ostream& log)
{
    const Language language = UiLanguage();
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    // The advice is worked out for every error, but StartupMessage puts it in only for
    // PermissionDenied. As a temporary string it lives until this statement ends, long enough for
    // the view passed on.
    const std::string message = StartupMessage(
        language, error, Say(language, TextId::HowToAllowPortLinux, {{"program", program}}));
    // endl flushes, so the message is out before exec blocks until the box is closed.
    log << message << std::endl;
    UseQtTranslations(language);
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(ProgramName.data(), static_cast<qsizetype>(ProgramName.size())),
                    QString::fromStdString(message), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("startupFailure"));
    // Keeps Qt from reading markup in the path or the system's words.
    box.setTextFormat(Qt::PlainText);
    box.setLayoutDirection(DirectionOf(language));
    box.exec();
    return 1;
}

std::string CapabilityMessage(Language language, const CapabilityProblem& problem)
{
    using Kind = CapabilityProblem::Kind;
    const auto why = [&]() -> std::string {
        switch (problem.kind) {
        case Kind::Unreadable:
            return Say(language, TextId::CapabilitiesUnreadable, {{"reason", problem.detail}});
        case Kind::OtherThreads:
            return Say(language, TextId::CapabilitiesWithOtherThreads);
        case Kind::NotGivenUp:
            return Say(language, TextId::CapabilitiesNotGivenUp, {{"reason", problem.detail}});
        case Kind::StillHeld:
            return Say(language, TextId::CapabilitiesStillHeld);
        }
        // Reached only by a kind outside the enumerators above; {problem} is then filled with
        // nothing.
        return {};
    };
    return Say(language, TextId::CannotStart, {{"problem", why()}});
}

} // namespace subnetchat::linux_qt
