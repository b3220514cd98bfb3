#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

#include "core/roomsink.h"

class DimEffect;
class QSplitter;

// The one main window: the device list and the right pane side by side in a splitter, and the
// dim overlay over both. Every pane is a singleton of its own. What the background services
// learn (pushed keys, peers' completions) reaches the panes and the toasts through it.
class MainWidget : public QWidget, public RoomSink {
    Q_OBJECT
public:
    static MainWidget* instance(QWidget* parent = nullptr);
    // The window if it was created, without creating it.
    static MainWidget* existing() { return instance_; }
    static void cleanUp();

    static constexpr int kWidth = 840;
    static constexpr int kHeight = 600;
    static constexpr int kMasterMinWidth = 301;
    static constexpr int kMasterMaxWidth = 400;
    // What the window leaves the room beside the narrowest device list and the splitter handle.
    static constexpr int kSlaveMinWidth = kWidth - kMasterMinWidth - 6;
    // Deferred work starts at the latest this long after showing, painted or not.
    static constexpr int kLatestWorkStartMs = 1000;

    void setDim(bool dim);
    bool isDimmed() const;
    QSplitter* splitter() const { return splitter_; }
    // Installs how core work asks the user and how the window is brought to the front; done by
    // the start-up before there is a window, and by the window itself.
    static void installQuestions();
    // The pictures of the window's first screen, in the order it is built, as its screens name them.
    static QStringList firstScreenPictures();
    // The next window made starts its background work (update check, sign-in, pushed keys, nearby
    // publishing) only after its first paint, with `first` before it: the start-up's own steps
    // that the first screen does not need.
    static void deferWorkToFirstPaint(std::function<void()> first);
    // True once the window's background work has started.
    bool workStarted() const { return workStarted_; }
    // True once the window has closed for good (the program is ending).
    bool isClosedForGood() const { return closedForGood_; }

    ~MainWidget() override;

    void addNotification(const QString& peerDevId, int id) override;
    void reloadNotification(const QString& peerDevId, int id) override;
    void silentLoad(const QString& peerDevId, const QDateTime& time) override;
    void addDevHistory(const QString& peerDevId, int id) override;
    void addDev(const QString& peerDevId) override;
    void updateState(const QString& peerDevId) override;
    void showToast(const NotificationContain& notification) override;

public slots:
    // Brings the window to the front: shows it, or restores it when minimised, and activates it.
    void showWindows();
    void checkUpdateDone(bool updating);
    void recvSigClose();

signals:
    // The window closed for real; the event loop ends.
    void closedForGood();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit MainWidget(QWidget* parent);
    void moduleStart();
    void startWork();
    void runAfterFirstPaint();
    void moduleCleanUp();
    void closeForGood(QCloseEvent* event);
    void retranslate();
    // Brings the window to the front on the room of a device (none: as it is).
    void showDevice(const QString& peerDevId);
    // "Receive" on the desktop's notification of a pushed key.
    void receivePushed(const NotificationContain& notification);

    QSplitter* splitter_ = nullptr;
    DimEffect* dim_ = nullptr;
    bool closedForGood_ = false;
    bool painted_ = false;
    bool workStarted_ = false;
    // Run once after the first paint (or, for a window never painted, a moment after showing).
    std::function<void()> afterFirstPaint_;
    static std::function<void()> deferredFirst_;
    qint64 fitUntil_ = 0;
    static MainWidget* instance_;
};
