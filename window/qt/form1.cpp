#include "window/qt/form1.h"

#include "net/message_receiver.h"
#include "net/send_sweep.h"
#include "peers/module1.h"
#include "window/qt/message_list.h"

#include <QFont>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <climits>

namespace subnetchat {

namespace {

constexpr QSize ClientArea(409, 306);
constexpr QRect Text1Place(96, 192, 217, 33);
constexpr QRect Command1Place(144, 248, 113, 33);
constexpr QRect Text2Place(72, 16, 265, 145);
constexpr qreal ListPointSize = 8.25;

QString SendFailedMessage(const std::string& reason)
{
    return Form1::tr("The line was not sent: %1. Check that this computer is connected to the network, "
                     "then press Send again.")
        .arg(QString::fromStdString(reason.empty() ? std::string("no peer could be reached") : reason));
}

} // namespace

Form1::Form1(std::unique_ptr<DatagramEndpoint> winsock1, std::unique_ptr<DatagramEndpoint> winsock2,
             QWidget* parent)
    : QWidget(parent)
    , winsock1_(std::move(winsock1))
    , winsock2_(std::move(winsock2))
    , text1_(new QLineEdit(this))
    , command1_(new QPushButton(tr("Send"), this))
    , text2_(new MessageList(this))
{
    setWindowTitle(QStringLiteral("Form1"));
    resize(ClientArea);

    // No layout: the controls keep their places whatever the window's size.
    text1_->setGeometry(Text1Place);
    command1_->setGeometry(Command1Place);
    text2_->setGeometry(Text2Place);

    text1_->setObjectName(QStringLiteral("Text1"));
    command1_->setObjectName(QStringLiteral("Command1"));
    text2_->setObjectName(QStringLiteral("text2"));
    text1_->setAccessibleName(tr("Message"));
    command1_->setAccessibleName(tr("Send"));
    text2_->setAccessibleName(tr("Messages"));

    // A pasted text is never cut short here; a line too long to send is refused whole.
    text1_->setMaxLength(INT_MAX);

    QFont listFont = text2_->font();
    listFont.setPointSizeF(ListPointSize);
    text2_->setFont(listFont);

    setTabOrder(text1_, command1_);
    setTabOrder(command1_, text2_);
    text1_->setFocus();

    connect(command1_, &QPushButton::clicked, this, &Form1::SendToAll);
    connect(text1_, &QLineEdit::returnPressed, this, &Form1::SendToAll);
}

Form1::~Form1() = default;

std::optional<StartupError> Form1::Load()
{
    if (auto failure = RunStartup(*winsock1_, *winsock2_, Module1::IP_Array))
        return failure;
    sweep_ = std::make_unique<SendSweep>(*winsock1_, Module1::IP_Array);
    sweep_->LineFailed = [this](const std::string& input, const std::string& reason) {
        OnLineFailed(input, reason);
    };
    receiver_ = std::make_unique<MessageReceiver>(
        *winsock2_, [this](const std::string& text) { text2_->AddItem(QString::fromStdString(text)); });
    return std::nullopt;
}

void Form1::SendToAll()
{
    if (!sweep_)
        return;
    const SendSweep::Result result = sweep_->SendToAll(text1_->text().toStdString());
    switch (result.outcome) {
    case SendSweep::Outcome::Sent:
    case SendSweep::Outcome::Queued:
        text1_->clear();
        break;
    case SendSweep::Outcome::TooLong:
        ShowSendProblem(tr("This line is too long to send: with the host name it holds %L1 bytes, and one "
                           "message can carry at most %L2. Shorten it, then press Send again.")
                            .arg(qulonglong(result.lineBytes))
                            .arg(qulonglong(MaxDatagramBytes)));
        break;
    case SendSweep::Outcome::Failed:
        ShowSendProblem(SendFailedMessage(result.reason));
        break;
    }
}

void Form1::OnLineFailed(const std::string& input, const std::string& reason)
{
    // The line left the box when it was queued; give it back unless the user has
    // started another.
    const QString line = QString::fromStdString(input);
    if (text1_->text().isEmpty()) {
        text1_->setText(line);
        ShowSendProblem(SendFailedMessage(reason));
    } else {
        ShowSendProblem(tr("This line was not sent:\n\n%1\n\n%2").arg(line, SendFailedMessage(reason)));
    }
}

void Form1::ShowSendProblem(const QString& message)
{
    // Not modal in the event loop's sense: arrivals keep being listed while it shows.
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), message, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("sendProblem"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->open();
}

} // namespace subnetchat
