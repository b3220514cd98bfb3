#pragma once

#include <QListWidget>
#include <QSet>

class SendFileItem;
class SendTotalFile;

// The rows of the file box; every absolute path at most once.
class SendFileList : public QListWidget {
    Q_OBJECT
public:
    explicit SendFileList(SendTotalFile* totals, QWidget* parent = nullptr);

    // False when the path is already listed.
    bool addPath(const QString& path);
    void clearAll();
    QStringList paths() const;
    int rowCount() const { return count(); }

signals:
    void countChanged(int rows);

private:
    void removeItem(SendFileItem* item);

    QSet<QString> paths_;
    SendTotalFile* totals_;
};
