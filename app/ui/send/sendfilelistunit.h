#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;
class SendEmptyListView;
class SendFileList;
class SendTotalFile;

// The file box of the send window: Files / Folder / Reset, the rows or the placeholder, the
// totals. Accepts drops of local files and folders from a file manager.
class SendFileListUnit : public QWidget {
    Q_OBJECT
public:
    explicit SendFileListUnit(QWidget* parent = nullptr);

    // Adds the paths in order as a drop does: anything neither file nor folder is reported by
    // name and skipped, a path already listed is skipped silently.
    void addFiles(const QStringList& paths);
    QStringList paths() const;
    int rowCount() const;
    bool isUpdating() const { return updating_ > 0; }
    // Set when the window closes: an adding in progress stops at the next path.
    void stop() { stop_ = true; }

    SendFileList* list() const { return list_; }
    SendTotalFile* totals() const { return totals_; }
    SendEmptyListView* emptyView() const { return empty_; }
    QPushButton* filesButton() const { return files_; }
    QPushButton* folderButton() const { return folder_; }
    QPushButton* resetButton() const { return reset_; }

public slots:
    void chooseFiles();
    void chooseFolder();
    void reset();

signals:
    // The row count changed or an adding began or ended.
    void changed();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshView();
    void retranslate();
    QString startDir() const;

    QPushButton* files_ = nullptr;
    QPushButton* folder_ = nullptr;
    QPushButton* reset_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    SendEmptyListView* empty_ = nullptr;
    SendFileList* list_ = nullptr;
    SendTotalFile* totals_ = nullptr;
    int updating_ = 0;
    bool stop_ = false;
};
