#pragma once

#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>

class QPushButton;

// The pop-up menu of a device entry: "Send Files" and "Remove", as far as they make sense.
class MasterMenu : public QWidget {
    Q_OBJECT
public:
    enum Action { SEND_FILES, REMOVE };
    static constexpr int kWidth = 100;
    static constexpr int kItemHeight = 30;
    static constexpr int kWheelGraceMs = 1000;

    // What the menu of such a device offers; empty means no menu.
    static QList<Action> actions(bool nearby, bool my, bool anyTransfer, bool canPush, bool thisDevice);
    // Opens the menu at the cursor, or returns null when the device has none.
    static MasterMenu* open(const QString& devID, bool my, bool nearby, bool canPush, const QPoint& globalPos);

    MasterMenu(const QString& devID, const QList<Action>& actions, QWidget* parent = nullptr);
    QPushButton* button(Action action) const;
    // Where the menu goes for a cursor position: down when it fits in the area, else up.
    static QPoint placement(const QPoint& cursor, int height, const QRect& area);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void sendFiles();
    void remove();
    void onWheel();

    QString devId_;
    QPushButton* send_ = nullptr;
    QPushButton* remove_ = nullptr;
    QElapsedTimer opened_;
};
