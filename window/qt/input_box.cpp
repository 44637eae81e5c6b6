#include "window/qt/input_box.h"

#include "window/input_line.h"
#include "window/line_breaks.h"

#include <QKeyEvent>
#include <QValidator>

#include <algorithm>

namespace subnetchat::linux_qt {

namespace {

std::size_t Utf8Bytes(const QString& text)
{
    return Utf8Size(std::u16string_view(reinterpret_cast<const char16_t*>(text.constData()), std::size_t(text.size())));
}

class OneLineValidator final : public QValidator {
public:
    OneLineValidator(InputBox::Fits fits, QObject* parent)
        : QValidator(parent)
        , fits_(std::move(fits))
    {
    }

    State validate(QString& input, int& pos) const override
    {
        if (std::any_of(input.cbegin(), input.cend(), [](QChar c) { return IsLineBreakOrTab(c.unicode()); })) {
            const QString line = QString::fromStdString(OneLineInput(input.toStdString()));
            pos = std::clamp(pos - int(input.size() - line.size()), 0, int(line.size()));
            input = line;
        }
        const std::size_t bytes = Utf8Bytes(input);
        if (fits_(bytes))
            return Acceptable;
        refusedBytes_ = bytes;
        return Invalid;
    }

    [[nodiscard]] std::size_t refusedBytes() const { return refusedBytes_; }

private:
    InputBox::Fits fits_;
    mutable std::size_t refusedBytes_ = 0;
};

} // namespace

InputBox::InputBox(Fits fits, QWidget* parent)
    : QLineEdit(parent)
{
    auto* validator = new OneLineValidator(fits, this);
    setValidator(validator);
    // The line control rejects an edit before it undoes it; by the next turn of the event
    // loop the box holds either the text before the edit, refused, or a text put there
    // whole by the program or a screen reader, which is kept and refused by Send.
    connect(this, &QLineEdit::inputRejected, this, [this, validator, fits] {
        if (fits(Utf8Bytes(text())))
            emit refused(qsizetype(validator->refusedBytes()));
    }, Qt::QueuedConnection);
}

void InputBox::keyPressEvent(QKeyEvent* event)
{
    // Not returnPressed: that comes only while the validator accepts the text.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit enterPressed();
    QLineEdit::keyPressEvent(event);
}

} // namespace subnetchat::linux_qt
