#include "window/qt/form1.h"

#include "window/form1_layout.h"
#include "window/qt/message_list.h"
#include "window/qt/text1_box.h"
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

Form1::Form1(std::unique_ptr<DatagramEndpoint> winsock1, std::unique_ptr<DatagramEndpoint> winsock2,
             QWidget* parent)
    : QWidget(parent)
    , winsock1_(std::move(winsock1))
    , winsock2_(std::move(winsock2))
    , form_(*winsock1_, *winsock2_, *this, UiLanguage())
    , text1_(new Text1Box([this](std::size_t inputBytes) { return form_.InputFits(inputBytes); }, this))
    , command1_(new QPushButton(tr("Send"), this))
    , text2_(new MessageList(this, form_.TextLanguage()))
{
    setWindowTitle(QStringLiteral("Form1"));
    resize(Place(Form1Twips.client).size());

    // The program's own windows, such as Send's tooltip, read in the language's direction;
    // Form1 has no layout: its controls keep their places whatever the window's size and
    // whatever the language.
    QGuiApplication::setLayoutDirection(DirectionOf(form_.TextLanguage()));
    setLayoutDirection(Qt::LeftToRight);
    text1_->setGeometry(Place(Form1Twips.text1));
    command1_->setGeometry(Place(Form1Twips.command1));
    text2_->setGeometry(Place(Form1Twips.text2));

    text1_->setObjectName(QStringLiteral("Text1"));
    command1_->setObjectName(QStringLiteral("Command1"));
    text2_->setObjectName(QStringLiteral("text2"));
    text1_->setAccessibleName(QString::fromStdString(Say(form_.TextLanguage(), TextId::InputBoxName)));
    command1_->setAccessibleName(command1_->text());
    text2_->setAccessibleName(QString::fromStdString(Say(form_.TextLanguage(), TextId::MessageListName)));

    // A pasted text is never cut short here; a line too long to send is refused whole.
    text1_->setMaxLength(INT_MAX);
    connect(text1_, &Text1Box::refused, this, [this](qsizetype inputBytes) { form_.RefuseInput(std::size_t(inputBytes)); });

    QFont listFont = text2_->font();
    listFont.setPointSizeF(ListPointSizeHundredths / 100.0);
    text2_->setFont(listFont);

    // Enter on the focused button presses it, as Space does, as on every desktop; outside
    // a dialog Qt leaves that to buttons that are auto-default.
    command1_->setAutoDefault(true);

    setTabOrder(text1_, command1_);
    setTabOrder(command1_, text2_);
    text1_->setFocus();

    connect(command1_, &QPushButton::clicked, this, [this] {
        SendToAll();
        text1_->setFocus(); // the next line can be typed at once
    });
    connect(text1_, &Text1Box::enterPressed, this, &Form1::SendToAll);
    command1_->installEventFilter(this);
}

Form1::~Form1()
{
    // The box outlives form_, which its validator asks.
    text1_->setValidator(nullptr);
}

std::optional<StartupError> Form1::Load()
{
    return form_.Load();
}

void Form1::closeEvent(QCloseEvent* event)
{
    if (form_.Close()) {
        QWidget::closeEvent(event);
        return;
    }
    // Hidden rather than closed: Qt would end the event loop with the last window.
    event->ignore();
}

void Form1::SendToAll()
{
    form_.SendToAll();
}

std::string Form1::InputText() const
{
    return text1_->text().toStdString();
}

void Form1::SetInputText(const std::string& text)
{
    text1_->setText(QString::fromStdString(text));
}

void Form1::AddItem(const std::string& text)
{
    text2_->AddItem(std::string_view(text));
}

void Form1::ShowSendProblem(const std::string& message)
{
    // Not modal in the event loop's sense: arrivals keep being listed while it shows.
    UseQtTranslations(form_.TextLanguage());
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), QString::fromStdString(message),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("sendProblem"));
    box->setLayoutDirection(DirectionOf(form_.TextLanguage()));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->open();
}

void Form1::AnnounceArrival(const std::string& text)
{
    text2_->AnnounceArrival(text);
}

void Form1::AskForAttention()
{
    QApplication::alert(this); // the window system marks the window until it is activated
    // Qt's Wayland plugin asks nothing for an alert before Qt 6.8.
    if (!waylandAttention_)
        waylandAttention_ = new WaylandAttention(*this);
    waylandAttention_->Ask();
}

void Form1::StopAskingForAttention()
{
    // Qt takes the mark off itself as the window gets the focus.
}

std::vector<std::string> Form1::HideWindow()
{
    // Every problem is shown as it comes.
    for (auto* box : findChildren<QMessageBox*>())
        box->close();
    hide();
    return {};
}

void Form1::StartTimer(int seconds, std::function<void()> fired)
{
    QTimer::singleShot(std::chrono::seconds(seconds), this, std::move(fired));
}

void Form1::SayOnStderr(const std::string& line)
{
    std::cerr << line << std::endl;
}

void Form1::Quit(int status)
{
    QApplication::exit(status);
}

void Form1::ShowNetwork(const std::string& description)
{
    const QString text = QString::fromStdString(description);
    command1_->setToolTip(text);
    command1_->setAccessibleDescription(text);
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == command1_ && (event->type() == QEvent::ToolTip || event->type() == QEvent::FocusIn))
        form_.CheckNetwork();
    return QWidget::eventFilter(watched, event);
}

void Form1::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange)
        form_.ActivationChanged(isActiveWindow());
    QWidget::changeEvent(event);
}

} // namespace subnetchat::linux_qt
