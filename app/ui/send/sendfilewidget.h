#pragma once

#include <QDialog>
#include <QPointer>

class CustomLoadingLabel;
class QLabel;
class QPushButton;
class QTextEdit;
class Sender;
class SendFileListUnit;
class TransFileStateList;

// The send window: pick files and folders, then send them by key (the waiting window shows the
// key) or push them to one known device with a comment.
class SendFileWidget : public QDialog {
    Q_OBJECT
public:
    explicit SendFileWidget(QWidget* parent = nullptr);
    SendFileWidget(const QString& peerDevID, QWidget* parent);

    // Adds paths as if they had been dropped on the file box.
    void addFileList(const QStringList& paths);

    // The message that keeps a list from being sent, or empty when it may go.
    static QString validate(const TransFileStateList& list, bool push);
    static const qint64 kMaxPushBytes = 21474836480LL;

    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* sendButton() const { return send_; }
    SendFileListUnit* fileBox() const { return box_; }
    QTextEdit* commentEditor() const { return comment_; }
    QString comment() const;

signals:
    void sigClose();

public slots:
    void recvKey(const QString& key, const QString& link);
    void beginTrans();
    void endTrans();
    void error(const QString& text);
    void send();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void retranslate();
    void refreshSend();
    void commentChanged();

    int mode_ = 0;
    QString peerDevId_;
    bool began_ = false;
    QLabel* title_ = nullptr;
    QLabel* picture_ = nullptr;
    SendFileListUnit* box_ = nullptr;
    QWidget* commentArea_ = nullptr;
    QLabel* commentCaption_ = nullptr;
    QTextEdit* comment_ = nullptr;
    QLabel* counter_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* send_ = nullptr;
    CustomLoadingLabel* loading_ = nullptr;
};
