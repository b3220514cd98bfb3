#pragma once

#include <QWidget>

class CustomList;
class QLabel;

// The shared-links pop-up over the dimmed main window: the 24-hour shares, running and past.
class ShareView : public QWidget {
    Q_OBJECT
public:
    static ShareView* instance();
    static ShareView* existing() { return instance_; }
    static void cleanUp();

    static constexpr int kWidth = 374;

    // Shows the pop-up beside the given button (the home card's) and dims the main window.
    void popUp(QWidget* anchor);
    // Hides the pop-up and lifts the dim.
    void forceUnfocus();
    CustomList* list() const { return list_; }

    void moveUp();
    void moveDown();
    void moveHome();
    void moveEnd();
    void movePageUp();
    void movePageDown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    ShareView();
    void retranslate();
    void moveTo(int row);

    QLabel* title_ = nullptr;
    QLabel* empty_ = nullptr;
    CustomList* list_ = nullptr;
    static ShareView* instance_;
};
