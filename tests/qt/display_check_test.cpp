/*
 * Feeds MissingDisplayProblem() a table of environments and command lines, and checks when it
 * reports a problem and that the text then names the two display variables. A row holds the
 * variables to set, the arguments after the program name, and whether a refusal is expected. The
 * test body clears the three variables, applies the row, builds an argv from it and compares. The
 * environment belongs to the whole process, so the clearing has to come before the setting.
 */
#include "window/qt/display_check.h"

#include <QTest>

#include <cstdlib>

using subnetchat::linux_qt::MissingDisplayProblem;

using Settings = QList<QPair<QByteArray, QByteArray>>;
// QTest keeps column values by metatype. The alias is needed as well, since the comma inside QPair
// would split the macro's argument.
Q_DECLARE_METATYPE(Settings)

class DisplayCheckTest : public QObject {
    Q_OBJECT

private slots:
    void shouldRefuseOnlyWhenThereIsNoDisplayToTry_data();
    void shouldRefuseOnlyWhenThereIsNoDisplayToTry();
};

void DisplayCheckTest::shouldRefuseOnlyWhenThereIsNoDisplayToTry_data()
{
    QTest::addColumn<Settings>("environment");
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<bool>("refused");
    const QByteArrayList none;
    QTest::newRow("nothing set") << Settings{} << none << true;
    QTest::newRow("both empty") << Settings{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}} << none << true;
    QTest::newRow("X display") << Settings{{"DISPLAY", ":0"}} << none << false;
    QTest::newRow("Wayland compositor") << Settings{{"WAYLAND_DISPLAY", "wayland-0"}} << none << false;
    QTest::newRow("X chosen, with options") << Settings{{"QT_QPA_PLATFORM", "xcb:nomitshm"}} << none << true;
    QTest::newRow("Wayland, then X") << Settings{{"QT_QPA_PLATFORM", "wayland-egl;xcb"}} << none << true;
    QTest::newRow("offscreen chosen") << Settings{{"QT_QPA_PLATFORM", "offscreen"}} << none << false;
    // One entry that needs no display server is enough to go ahead; in "wayland-egl;xcb" above,
    // neither entry can do without one.
    QTest::newRow("Wayland, then a framebuffer") << Settings{{"QT_QPA_PLATFORM", "wayland;linuxfb"}} << none
                                                 << false;
    QTest::newRow("-platform over the variable")
        << Settings{{"QT_QPA_PLATFORM", "offscreen"}} << QByteArrayList{"-platform", "xcb"} << true;
    QTest::newRow("--platform offscreen") << Settings{} << QByteArrayList{"--platform", "offscreen"} << false;
    QTest::newRow("-display") << Settings{} << QByteArrayList{"-display", ":1"} << false;
    QTest::newRow("-display without its value") << Settings{} << QByteArrayList{"-display"} << true;
}

void DisplayCheckTest::shouldRefuseOnlyWhenThereIsNoDisplayToTry()
{
    QFETCH(Settings, environment);
    QFETCH(QByteArrayList, arguments);
    QFETCH(bool, refused);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        qunsetenv(name);
    for (const auto& [name, value] : environment)
        qputenv(name.constData(), value);
    std::vector<QByteArray> storage{QByteArrayLiteral("subnetchat")};
    for (const QByteArray& argument : arguments)
        storage.push_back(argument);
    std::vector<const char*> argv;
    for (const QByteArray& argument : storage)
        argv.push_back(argument.constData());
    // The closing null is not counted: for "-display" alone, argc is 2 while argv holds 3
    // pointers.
    argv.push_back(nullptr);

    const auto problem = MissingDisplayProblem(int(storage.size()), argv.data());
    QCOMPARE(problem.has_value(), refused);
    if (problem) {
        QVERIFY(problem->find("needs a graphical desktop") != std::string::npos);
        QVERIFY(problem->find("DISPLAY") != std::string::npos);
        QVERIFY(problem->find("WAYLAND_DISPLAY") != std::string::npos);
    }
}

QTEST_GUILESS_MAIN(DisplayCheckTest)
#include "display_check_test.moc"
