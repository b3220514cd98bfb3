// A bare Qt Widgets window, 840 x 600, that appends "first paint at SECONDS" (the wall clock) to
// the file given as its argument when it is painted for the first time: the reference
// bench/ui/run.sh starts the same way as the client.
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QWidget>

namespace {
class BareWindow : public QWidget {
public:
    explicit BareWindow(const QString& report) : report_(report) { resize(840, 600); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (painted_)
            return;
        painted_ = true;
        QFile file(report_);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(QStringLiteral("first paint at %1\n")
                           .arg(QString::number(QDateTime::currentMSecsSinceEpoch() / 1000.0, 'f', 3))
                           .toUtf8());
    }

private:
    QString report_;
    bool painted_ = false;
};
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    BareWindow window(QString::fromLocal8Bit(argv[1]));
    window.show();
    return QApplication::exec();
}
