/*
 * Offers an update through a lazily created singleton: checkUpdate() schedules checkUpdateCore(),
 * which asks the user when an update is available and reports through checkUpdateDone whether
 * runUpdate() was started. The static helpers build the request address, read the server's XML
 * answer and order versions.
 */
#include "core/updatechecker.h"

#include <QDesktopServices>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>

#include "core/askuser.h"
#include "core/safeappcloser.h"

UpdateChecker* UpdateChecker::instance_ = nullptr;

UpdateChecker* UpdateChecker::instance()
{
    if (!instance_)
        instance_ = new UpdateChecker();
    return instance_;
}

void UpdateChecker::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

// A zero-delay single shot runs the check on a later turn of the event loop.
void UpdateChecker::scheduleCheck() { QTimer::singleShot(0, this, &UpdateChecker::checkUpdateCore); }

void UpdateChecker::checkUpdateCore()
{
    // An answer of 1 to the yes/no question runs the update and reports true; every other path
    // reports false.
    if (isAvailableUpdate() &&
        AskUser::ask(tr("New version is available.\nDo you want to update?\nThis program will close if you "
                        "click yes."),
                     AskUser::YesNo) == 1) {
        runUpdate();
        emit checkUpdateDone(true);
        return;
    }
    emit checkUpdateDone(false);
}

void UpdateChecker::runUpdate()
{
    if (SafeAppCloser::hasWorkingTask()) {
        AskUser::ask(tr("There Is A File Being Sent.\nCancel The Transfer Before Updating?"), AskUser::CloseOnly);
        return;
    }
    if (!location_.isEmpty())
        QDesktopServices::openUrl(QUrl(location_));
    SafeAppCloser::instance()->safeClose();
}

QString UpdateChecker::requestUrl(const QString& updateUrl, const QString& version)
{
    return QString("%1?version=%2").arg(updateUrl, version);
}

UpdateChecker::Answer UpdateChecker::parseAnswer(const QByteArray& xml)
{
    Answer answer;
    QXmlStreamReader reader(xml);
    // Stops at the end or at malformed input; a field already holding text keeps it, so later
    // elements of that name are skipped.
    while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::Invalid) {
        if (!reader.isStartElement())
            continue;
        QString* field = nullptr;
        if (reader.name() == QLatin1String("Version"))
            field = &answer.version;
        else if (reader.name() == QLatin1String("NeedToBeUpdated"))
            field = &answer.needToBeUpdated;
        else if (reader.name() == QLatin1String("Location"))
            field = &answer.location;
        if (field && field->isEmpty())
            *field = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
    }
    if (reader.hasError())
        return Answer();
    return answer;
}

// Example: "1.2" against "1.10" compares 1 with 1, then 2 with 10, giving -1; parts that are not
// numbers count as 0.
int UpdateChecker::compareVersions(const QString& a, const QString& b)
{
    const QStringList left = a.split('.');
    const QStringList right = b.split('.');
    if (left.size() > 10 || right.size() > 10)
        return 0;
    for (int i = 0; i < 10; ++i) {
        const int x = i < left.size() ? left.at(i).toInt() : 0;
        const int y = i < right.size() ? right.at(i).toInt() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}
