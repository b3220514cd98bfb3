#include "ui/send/sendfileadder.h"

#include <QFileInfo>

#include "core/log.h"
#include "db/peerdevsqlmanager.h"
#include "task/transfilemaker.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/kit/hostwindow.h"
#include "ui/send/sender.h"
#include "ui/send/sendfilewidget.h"
#include "ui/send/sendinvoker.h"
#include "ui/send/waitrecverwidget.h"

SendFileAdder* SendFileAdder::instance_ = nullptr;

namespace {
// Requests arrive from the IPC socket: a message must not hold its handler in a nested event
// loop, so the box is shown and left to close itself.
void tell(const QString& text)
{
    auto* box = new CustomPopUpWidget(text, CustomPopUpWidget::CloseOnly, HostWindow::widget());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(true);
    box->show();
}
}  // namespace

SendFileAdder* SendFileAdder::instance()
{
    if (!instance_)
        instance_ = new SendFileAdder();
    return instance_;
}

void SendFileAdder::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

bool SendFileAdder::addFiles(const QString& device, const QString& files)
{
    QStringList paths;
    for (const QString& part : files.split('|')) {
        const QString path = part.trimmed();
        if (!path.isEmpty())
            paths << path;
    }
    const bool push = device != "*";
    if (push && !PeerDevSQLManager::instance()->read(device).isValid()) {
        Log::getLog(Log::Both) << "SendFileAdder: unknown device " << device << "\n";
        tell(tr("Unknown Device"));
        return false;
    }
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.isDir() && !info.isFile()) {
            Log::getLog(Log::Both) << "SendFileAdder: not a file or folder: " << path << "\n";
            tell(tr("%1 is not a file or directory type").arg(path));
            return false;
        }
    }
    const TransFileStateList list = TransFileMaker::instance()->convert(paths);
    const QString message = SendFileWidget::validate(list, push);
    if (!message.isEmpty()) {
        tell(message);
        return false;
    }
    if (!push) {
        auto* wait = new WaitRecverWidget(list, HostWindow::widget());
        wait->show();
        wait->raise();
        wait->activateWindow();
    } else {
        Sender* sender =
            SendInvoker::instance()->create(device, tr("Accept Now Or It Will Expire soon!"), list, QString());
        sender->run();
    }
    Log::getLog(Log::Both) << "SendFileAdder: " << (push ? "push" : "key send") << " of "
                           << QString::number(paths.size()) << " paths started\n";
    emit started(device, paths);
    return true;
}
