#include "window/qt/chat_window.h"

#include "window/chat_window_layout.h"
#include "window/program_name.h"
#include "window/qt/input_box.h"
#include "window/qt/message_list.h"
#include "window/qt/user_language.h"
#include "window/qt/wayland_attention.h"
#include "window/texts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFont>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <climits>
#include <iostream>

namespace subnetchat::linux_qt {

namespace {

// Qt scales its logical pixels to the screen itself: they are 96 an inch.
constexpr int LogicalDpi = 96;

QRect Place(const Rect& twips)
{
    const Rect pixels = ToPixels(twips, LogicalDpi);
    return {pixels.left, pixels.top, pixels.width, pixels.height};
}

} // namespace

ChatWindow::ChatWindow(std::unique_ptr<DatagramEndpoint> sendEndpoint, std::unique_ptr<DatagramEndpoint> receiveEndpoint,
             QWidget* parent)
    : QWidget(parent)
    , sendEndpoint_(std::move(sendEndpoint))
    , receiveEndpoint_(std::move(receiveEndpoint))
    , form_(*sendEndpoint_, *receiveEndpoint_, *this, UiLanguage())
    , inputBox_(new InputBox([this](std::size_t inputBytes) { return form_.InputFits(inputBytes); }, this))
    , sendButton_(new QPushButton(tr("Send"), this))
    , messageList_(new MessageList(this, form_.TextLanguage()))
{
    setWindowTitle(QStringLiteral("Form1"));
    resize(Place(ChatWindowTwips.client).size());

    // The program's own windows, such as Send's tooltip, read in the language's direction;
    // ChatWindow has no layout: its controls keep their places whatever the window's size and
    // whatever the language.
    QGuiApplication::setLayoutDirection(DirectionOf(form_.TextLanguage()));
    setLayoutDirection(Qt::LeftToRight);
    inputBox_->setGeometry(Place(ChatWindowTwips.inputBox));
    sendButton_->setGeometry(Place(ChatWindowTwips.sendButton));
    messageList_->setGeometry(Place(ChatWindowTwips.messageList));

    inputBox_->setObjectName(QStringLiteral("inputBox"));
    sendButton_->setObjectName(QStringLiteral("sendButton"));
    messageList_->setObjectName(QStringLiteral("messageList"));
    inputBox_->setAccessibleName(QString::fromStdString(Say(form_.TextLanguage(), TextId::InputBoxName)));
    sendButton_->setAccessibleName(sendButton_->text());
    messageList_->setAccessibleName(QString::fromStdString(Say(form_.TextLanguage(), TextId::MessageListName)));

    // A pasted text is never cut short here; a line too long to send is refused whole.
    inputBox_->setMaxLength(INT_MAX);
    connect(inputBox_, &InputBox::refused, this, [this](qsizetype inputBytes) { form_.RefuseInput(std::size_t(inputBytes)); });

    QFont listFont = messageList_->font();
    listFont.setPointSizeF(ListPointSizeHundredths / 100.0);
    messageList_->setFont(listFont);

    // Enter on the focused button presses it, as Space does, as on every desktop; outside
    // a dialog Qt leaves that to buttons that are auto-default.
    sendButton_->setAutoDefault(true);

    setTabOrder(inputBox_, sendButton_);
    setTabOrder(sendButton_, messageList_);
    inputBox_->setFocus();

    connect(sendButton_, &QPushButton::clicked, this, [this] {
        SendToAll();
        inputBox_->setFocus(); // the next line can be typed at once
    });
    connect(inputBox_, &InputBox::enterPressed, this, &ChatWindow::SendToAll);
}

ChatWindow::~ChatWindow()
{
    // The box outlives form_, which its validator asks.
    inputBox_->setValidator(nullptr);
}

std::optional<StartupError> ChatWindow::Load()
{
    return form_.Load();
}

void ChatWindow::closeEvent(QCloseEvent* event)
{
    if (form_.Close()) {
        QWidget::closeEvent(event);
        return;
    }
    // Hidden rather than closed: Qt would end the event loop with the last window.
    event->ignore();
}

void ChatWindow::SendToAll()
{
    form_.SendToAll();
}

void ChatWindow::HandOverBeforeEnd()
{
    form_.HandOverBeforeEnd();
}

std::string ChatWindow::InputText() const
{
    return inputBox_->text().toStdString();
}

void ChatWindow::SetInputText(const std::string& text)
{
    inputBox_->setText(QString::fromStdString(text));
}

void ChatWindow::AddItem(const std::string& text, std::uint32_t source)
{
    messageList_->AddItem(std::string_view(text), source);
}

void ChatWindow::ShowSendProblem(const std::string& message)
{
    // Not modal in the event loop's sense: arrivals keep being listed while it shows.
    UseQtTranslations(form_.TextLanguage());
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(ProgramName.data(), static_cast<qsizetype>(ProgramName.size())),
                                QString::fromStdString(message), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("sendProblem"));
    box->setLayoutDirection(DirectionOf(form_.TextLanguage()));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->open();
}

void ChatWindow::AnnounceArrival(const std::string& text)
{
    messageList_->AnnounceArrival(text);
}

void ChatWindow::AskForAttention()
{
    QApplication::alert(this); // the window system marks the window until it is activated
    // Qt's Wayland plugin asks nothing for an alert before Qt 6.8.
    if (!waylandAttention_)
        waylandAttention_ = new WaylandAttention(*this);
    waylandAttention_->Ask();
}

void ChatWindow::StopAskingForAttention()
{
    // Qt takes the mark off itself as the window gets the focus.
}

std::vector<std::string> ChatWindow::HideWindow()
{
    // Every problem is shown as it comes.
    for (auto* box : findChildren<QMessageBox*>())
        box->close();
    hide();
    return {};
}

void ChatWindow::StartTimer(int seconds, std::function<void()> fired)
{
    QTimer::singleShot(std::chrono::seconds(seconds), this, std::move(fired));
}

std::chrono::steady_clock::time_point ChatWindow::Now() const
{
    return std::chrono::steady_clock::now();
}

void ChatWindow::SayOnStderr(const std::string& line)
{
    std::cerr << line << std::endl;
}

void ChatWindow::Quit(int status)
{
    QApplication::exit(status);
}

void ChatWindow::ShowNetwork(const std::string& description)
{
    const QString text = QString::fromStdString(description);
    sendButton_->setToolTip(text);
    // Qt tells screen readers that the description changed.
    sendButton_->setAccessibleDescription(text);
}

void ChatWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange)
        form_.ActivationChanged(isActiveWindow());
    QWidget::changeEvent(event);
}

} // namespace subnetchat::linux_qt
