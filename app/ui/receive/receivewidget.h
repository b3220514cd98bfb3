#pragma once

#include <QDialog>

class CustomLoadingLabel;
class QLabel;
class QLineEdit;
class QPushButton;

// The key-entry dialog: the user types the key of a send and the receive starts.
class ReceiveWidget : public QDialog {
    Q_OBJECT
public:
    explicit ReceiveWidget(QWidget* parent = nullptr);

    QLineEdit* editor() const { return editor_; }
    QPushButton* enterButton() const { return enter_; }
    QLabel* errorLabel() const { return error_; }
    bool isLoading() const;
    QString termsText() const { return terms_; }

    // A typed key as the service knows it: six digits, or a partner key (a letter and seven
    // digits); blanks and dashes between groups are dropped. Empty when it is not a key.
    static QString normalizeKey(const QString& typed);

    void showLinkSharingTerms(const QString& termsUrl);

public slots:
    void enterPushed();
    void textChanged(const QString& text);
    void beginTrans();
    void endTrans();
    void error(const QString& text);
    void slotLinkSharing(const QString& termsUrl);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void setLoading(bool on);

    QLabel* title_ = nullptr;
    QLineEdit* editor_ = nullptr;
    QPushButton* enter_ = nullptr;
    QLabel* error_ = nullptr;
    CustomLoadingLabel* loading_ = nullptr;
    QString terms_;
};
