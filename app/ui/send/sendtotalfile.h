#pragma once

#include <QHash>
#include <QWidget>

class QLabel;

// The totals under the file list: folders, files and the bytes of the files.
class SendTotalFile : public QWidget {
    Q_OBJECT
public:
    explicit SendTotalFile(QWidget* parent = nullptr);

    // A folder counts as one folder, and the files inside it as files with their bytes. A file's
    // size follows a link.
    void add(const QString& path, bool folder);
    void remove(const QString& path, bool folder);
    void clear();

    int folders() const { return folders_; }
    int files() const { return files_; }
    qint64 bytes() const { return bytes_; }
    QString text() const;

private:
    struct Content {
        int files = 0;
        qint64 bytes = 0;
    };
    static Content contentOf(const QString& path, bool folder);
    void refresh();

    QHash<QString, Content> counted_;
    QLabel* caption_ = nullptr;
    QLabel* value_ = nullptr;
    int folders_ = 0;
    int files_ = 0;
    qint64 bytes_ = 0;
};
