#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

// The modal message box of every screen: a question with "Yes" and "No", or a notice with
// "Close". The result starts at 0, so a box closed any other way reads as No.
class CustomPopUpWidget : public QDialog {
    Q_OBJECT
public:
    enum PopUpType { YesNo = 0, CloseOnly = 1 };

    // Parented to the main window when it exists.
    CustomPopUpWidget(const QString& text, PopUpType type, QWidget* parent = nullptr);

    // 1 for Yes or Close, 0 for No (or no answer).
    int getResult() const { return result_; }
    QString text() const;
    PopUpType type() const { return type_; }

    QPushButton* yesButton() const { return yes_; }
    QPushButton* noButton() const { return no_; }
    QPushButton* closeButton() const { return close_; }

    // Shows a box modally and returns its result.
    static int ask(const QString& text, PopUpType type);
    // Asks Yes or No modally. While the box is open `open` points at it, so that whoever learns the
    // question has become moot (the transfer began or ended meanwhile) can answer it No.
    static bool askTracked(const QString& text, QPointer<CustomPopUpWidget>& open, QWidget* parent = nullptr);

public slots:
    void answer(int result);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPushButton* makeButton(const QString& text, const QColor& colour, const QColor& hover, const QColor& border);

    PopUpType type_;
    int result_ = 0;
    QLabel* label_ = nullptr;
    QPushButton* yes_ = nullptr;
    QPushButton* no_ = nullptr;
    QPushButton* close_ = nullptr;
};
