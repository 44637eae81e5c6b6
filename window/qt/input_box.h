#pragma once

#include <QLineEdit>

#include <cstddef>
#include <functional>

namespace subnetchat::linux_qt {

// The input box. It holds one line: what is pasted into it has its line breaks and tabs
// turned into spaces. An edit that would make a line too long ever to be sent is
// refused whole, before the box lays the text out, and refused() says so afterwards.
// Enter sends whatever the box holds, a line put there too long included.
class InputBox final : public QLineEdit {
    Q_OBJECT

public:
    using Fits = std::function<bool(std::size_t inputBytes)>;

    explicit InputBox(Fits fits, QWidget* parent = nullptr);

signals:
    void enterPressed();
    void refused(qsizetype inputBytes);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace subnetchat::linux_qt
