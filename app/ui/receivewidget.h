#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The key-entry dialog: the user types the key of a send. The receive itself comes with the
// receive flow; until then a key is checked against the receive folder and the user told so.
class ReceiveWidget : public QDialog
{
    Q_OBJECT
public:
    explicit ReceiveWidget(QWidget* parent = nullptr);

    QLineEdit* editor() const { return editor_; }
    QPushButton* enterButton() const { return enter_; }
    QLabel* errorLabel() const { return error_; }

public slots:
    void enter();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QLabel* title_ = nullptr;
    QLineEdit* editor_ = nullptr;
    QPushButton* enter_ = nullptr;
    QLabel* error_ = nullptr;
};
