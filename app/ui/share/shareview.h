#pragma once

#include <QDialog>

#include "task/transfilestatelist.h"
#include "ui/share/sharepane.h"

class CustomButton;
class QLabel;
class ShareState;
class SlaveViewList;
class TransTaskItem;

// The shared-links pop-up over the dimmed main window: the 24-hour shares, running and past, in
// one timeline. Created on first use and kept until shutdown; shares go on while it is hidden.
class ShareView : public QDialog, public SharePane {
    Q_OBJECT
public:
    static ShareView* instance();
    ~ShareView() override;
    static ShareView* existing() { return instance_; }
    static void cleanUp();

    static constexpr int kWidth = 374;
    // The pinned button's column; the body starts right of it.
    static constexpr int kBodyLeft = 41;

    // Shows the pop-up over the home card (its pinned button over the card's own) and dims the
    // main window.
    void show() override;
    // The same on the next turn of the event loop.
    void showAsyc();
    void forceFocus();
    // Hides the pop-up and lifts the dim.
    void forceUnfocus();
    void saveFocusState() {}
    // After a message box shown from inside the pop-up: take the focus back while visible.
    void restoreFocusState() override;

    // A running share's live card, appended to the timeline; opens the pop-up.
    TransTaskItem* addTask(const TransFileStateList& list) override;
    void addHistory(int historyID) override;
    bool isTransTask() const override;
    void allCancel();

    SlaveViewList* timeline() const { return timeline_; }
    ShareState* pinnedState() const { return pinned_; }
    CustomButton* deleteAllButton() const { return deleteAll_; }

    void moveUp();
    void moveDown();
    void moveHome();
    void moveEnd();
    void movePageUp();
    void movePageDown();

public slots:
    void deleteAll();
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    ShareView();
    void retranslate();

    ShareState* pinned_ = nullptr;
    QLabel* title_ = nullptr;
    CustomButton* deleteAll_ = nullptr;
    SlaveViewList* timeline_ = nullptr;
    static ShareView* instance_;
};
