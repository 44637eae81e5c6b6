// A Qt generic plugin for bench/flood_latency.py: marks, with the monotonic clock, when a
// key press reaches an input box, when Enter or a click on a button sends its text, and
// when the message list (object name "messageList") first holds a row ending in that text. It also writes
// the list's row count as it changes, and on request every row, so that the harness can
// compare the list with what the kernel delivered without the accessibility bus's cost.
// Qt loads it into the unchanged program: QT_QPA_GENERIC_PLUGINS=inputprobe:FILE.
// Requests: the harness creates FILE.dump; the plugin writes FILE.rows, then FILE.done.

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QGenericPlugin>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

long long NowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

class InputProbe final : public QObject {
public:
    explicit InputProbe(const QString& report)
        : report_(report)
        , fd_(::open(report.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644))
    {
        poll_.setInterval(50);
        QObject::connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
        poll_.start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            if (auto* box = qobject_cast<QLineEdit*>(watched)) {
                const auto* key = static_cast<QKeyEvent*>(event);
                Mark("key", std::to_string(key->key()));
                if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                    Pending(box->text());
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            if (auto* button = qobject_cast<QPushButton*>(watched); button && button->window()) {
                Mark("click", {});
                if (auto* box = button->window()->findChild<QLineEdit*>())
                    Pending(box->text());
            }
        }
        return false;
    }

private:
    void Mark(const char* what, const std::string& detail)
    {
        if (fd_ < 0)
            return;
        const std::string line = std::string(what) + " " + std::to_string(NowNs()) + " " + detail + "\n";
        if (::write(fd_, line.data(), line.size()) < 0) {
            // The harness sees the mark missing and says so.
        }
    }

    void Pending(const QString& text)
    {
        Mark("sent", text.toStdString());
        pending_.append(QStringLiteral(" : ") + text);
        Watch();
    }

    void Watch()
    {
        if (model_)
            return;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* list = top->findChild<QAbstractItemView*>(QStringLiteral("messageList")); list && list->model()) {
                model_ = list->model();
                QObject::connect(model_, &QAbstractItemModel::rowsInserted, this,
                                 [this](const QModelIndex&, int first, int last) { Inserted(first, last); });
                return;
            }
        }
    }

    void Inserted(int first, int last)
    {
        for (int row = first; row <= last && !pending_.isEmpty(); ++row) {
            const QString text = model_->index(row, 0).data().toString();
            for (qsizetype i = 0; i < pending_.size(); ++i) {
                if (text.endsWith(pending_[i])) {
                    Mark("listed", pending_[i].mid(3).toStdString());
                    pending_.removeAt(i);
                    break;
                }
            }
        }
    }

    void Poll()
    {
        Watch();
        if (!model_)
            return;
        const int rows = model_->rowCount();
        if (rows != lastRows_) {
            lastRows_ = rows;
            Mark("rows", std::to_string(rows));
        }
        if (!QFile::exists(report_ + QStringLiteral(".dump")))
            return;
        QFile::remove(report_ + QStringLiteral(".dump"));
        QFile out(report_ + QStringLiteral(".rows"));
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            for (int row = 0; row < rows; ++row) {
                out.write(model_->index(row, 0).data().toString().toUtf8());
                out.write("\n", 1);
            }
            out.close();
        }
        QFile done(report_ + QStringLiteral(".done"));
        if (done.open(QIODevice::WriteOnly))
            done.write(QByteArray::number(rows));
    }

    QString report_;
    int fd_;
    QTimer poll_;
    QAbstractItemModel* model_ = nullptr;
    QStringList pending_;
    int lastRows_ = -1;
};

} // namespace

class InputProbePlugin final : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "input_probe.json")

public:
    QObject* create(const QString& key, const QString& report) override
    {
        if (key != QLatin1String("inputprobe") || report.isEmpty())
            return nullptr;
        auto* probe = new InputProbe(report);
        QCoreApplication::instance()->installEventFilter(probe);
        return probe;
    }
};

#include "input_probe.moc"
