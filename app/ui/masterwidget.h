#pragma once

#include <QWidget>

class CustomList;
class MasterHomeItem;
class SlaveWidget;

// The left pane: the home card on top of the list of peer devices, each a room.
class MasterWidget : public QWidget {
    Q_OBJECT
public:
    static MasterWidget* instance(QWidget* parent = nullptr);
    static MasterWidget* existing() { return instance_; }
    static void cleanUp();

    ~MasterWidget() override;

    void start();
    void stop();
    // Builds the list again.
    void reload();
    void connectSlave(SlaveWidget* slave);
    // Selects the room of a device; the home card when the device is not listed.
    void selectDevice(const QString& peerDevId);

    CustomList* list() const { return list_; }
    MasterHomeItem* homeItem() const;

    void moveUp();
    void moveDown();
    void moveHome();
    void moveEnd();
    void movePageUp();
    void movePageDown();

signals:
    void homeSelected();
    void deviceSelected(const QString& peerDevId);
    void reloaded();

private:
    explicit MasterWidget(QWidget* parent);
    void moveTo(int row);
    void onCurrentRowChanged(int row);

    CustomList* list_ = nullptr;
    static MasterWidget* instance_;
};
