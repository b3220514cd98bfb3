#pragma once

#include <QStackedWidget>

class MasterWidget;
class SlaveHomeView;

// The right pane: the welcome page, or the timeline of the selected room.
class SlaveWidget : public QStackedWidget {
    Q_OBJECT
public:
    static SlaveWidget* instance(QWidget* parent = nullptr);
    static SlaveWidget* existing() { return instance_; }
    static void cleanUp();
    ~SlaveWidget() override;

    void start();
    void stop();
    void connectMaster(MasterWidget* master);
    SlaveHomeView* homeView() const { return home_; }

    // Rebuilds the date lines of the shown room on the next turn of the event loop.
    void refreshDateItem();

    void moveUp() {}
    void moveDown() {}
    void moveHome() {}
    void moveEnd() {}
    void movePageUp() {}
    void movePageDown() {}

public slots:
    void showHome();

private:
    explicit SlaveWidget(QWidget* parent);

    SlaveHomeView* home_ = nullptr;
    static SlaveWidget* instance_;
};
