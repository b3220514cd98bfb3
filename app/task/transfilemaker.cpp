/*
 * Builds the list of files to send from paths the user picked. Each plain file becomes one entry,
 * and each folder expands into the files beneath it, sorted by path. A process-wide instance,
 * created on first use and deleted by cleanUp(), gives every entry a key from one running counter,
 * so keys stay distinct while that instance lives. Every entry starts as not started, with 0 bytes
 * moved.
 */
#include "task/transfilemaker.h"

#include <algorithm>

#include <QDir>
#include <QDirIterator>

TransFileMaker* TransFileMaker::instance_ = nullptr;

TransFileMaker* TransFileMaker::instance()
{
    if (!instance_)
        instance_ = new TransFileMaker();
    return instance_;
}

void TransFileMaker::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

QString TransFileMaker::nextKey()
{
    // Counting keeps keys distinct across every list made in this process, which addresses of
    // short-lived objects would not.
    return QString::asprintf("%8p", reinterpret_cast<const void*>(++counter_));
}

TransFileStateList TransFileMaker::convert(const QStringList& paths)
{
    QList<QFileInfo> infos;
    for (const QString& path : paths)
        infos.append(QFileInfo(path));
    return convert(infos);
}

TransFileStateList TransFileMaker::convert(const QList<QFileInfo>& infos)
{
    TransFileStateList list;
    for (QFileInfo info : infos) {
        // refresh() drops cached file data, so a path that changed after its QFileInfo was made is
        // judged as it is now.
        info.refresh();
        // Paths that are neither a file nor a folder, such as missing ones, add nothing.
        if (info.isFile()) {
            list.add(convertFileInfo(info));
        } else if (info.isDir()) {
            for (const TransFileState& state : convertFolderInfo(info))
                list.add(state);
        }
    }
    return list;
}

TransFileState TransFileMaker::convertFileInfo(const QFileInfo& info)
{
    return TransFileState(nextKey(), info.absoluteFilePath(), info.fileName(), info.size(), 0,
                          TransFileState::STAT_NOT_STARTED);
}

QList<TransFileState> TransFileMaker::convertFolderInfo(const QFileInfo& info)
{
    QList<TransFileState> states;
    const QString root = QDir::cleanPath(info.absoluteFilePath());
    const QDir dir(root);
    QString prefix = dir.dirName();
    // A root has no folder name to use, so the drive name takes its place; for example, C:/ gives
    // C_drive/. A root with no drive letter, such as /, yields no entries.
    if (dir.isRoot()) {
        prefix = convertDriveName(dir.absolutePath());
        if (prefix.isEmpty())
            return states;
    }
    // Without FollowSymlinks the walk does not enter symlinked folders; symlinked files are sent
    // as the files they point at, dangling ones are skipped (QDir::Files lists only existing ones).
    QDirIterator it(root, QStringList() << "*", QDir::Files, QDirIterator::Subdirectories);
    QList<QFileInfo> files;
    while (it.hasNext()) {
        it.next();
        files.append(it.fileInfo());
    }
    // Sorting by absolute path makes the order independent of how the file system walk returns
    // files.
    std::sort(files.begin(), files.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.absoluteFilePath() < b.absoluteFilePath(); });
    for (const QFileInfo& file : files) {
        const QString path = file.absoluteFilePath();
        const QString relative = path.mid(root.size());
        // Files inside hidden folders count as hidden too.
        if (!path.startsWith(root) || relative.contains("/."))
            continue;
        states.append(
            TransFileState(nextKey(), path, prefix + relative, file.size(), 0, TransFileState::STAT_NOT_STARTED));
    }
    return states;
}

QString TransFileMaker::convertDriveName(const QString& path) const
{
    // Only a path of three or more characters ending in :/ counts as a drive. Its last two
    // characters are replaced, so D:/ gives D_drive/.
    if (path.size() < 3 || !path.endsWith(":/"))
        return QString();
    return path.left(path.size() - 2) + "_drive/";
}
