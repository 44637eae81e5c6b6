// The start-up and idle-memory baseline: a window of the chat window's size with the same three
// stock controls in the same places, and nothing else.

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Form1"));
    window.resize(409, 306);
    auto* list = new QListWidget(&window);
    list->setGeometry(72, 16, 265, 145);
    auto* input = new QLineEdit(&window);
    input->setGeometry(96, 192, 217, 33);
    auto* send = new QPushButton(QStringLiteral("Send"), &window);
    send->setGeometry(144, 248, 113, 33);
    window.show();
    return app.exec();
}
