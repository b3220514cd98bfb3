#pragma once

#include <QWidget>

class QPushButton;

// One picked file or folder in the file box: picture, name, size and a remove button.
class SendFileItem : public QWidget {
    Q_OBJECT
public:
    SendFileItem(const QString& path, QWidget* parent = nullptr);

    const QString& path() const { return path_; }
    bool isFolder() const { return folder_; }
    QPushButton* removeButton() const { return remove_; }
    // Whether the file's own picture replaced its type icon.
    bool thumbShown() const { return thumbShown_; }

signals:
    void removeRequested(SendFileItem* item);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString path_;
    bool folder_ = false;
    bool thumbShown_ = false;
    QPushButton* remove_ = nullptr;
};
