#pragma once

#include <QTimer>
#include <QWidget>

class CustomLoadingLabel;

// The shared-links button: idle, a share running (animated) or a share that can be uploaded
// again (warning), each in a normal, hovered and pressed look. The home card's copy opens the
// shared-links pop-up; the pinned copy inside the pop-up always looks pressed.
class ShareState : public QWidget {
    Q_OBJECT
public:
    enum Kind { Idle = 0, Running = 1, Resumable = 2 };
    enum Look { Normal = 0, Focus = 1, Pressed = 2 };

    explicit ShareState(QWidget* parent = nullptr, bool pinned = false);

    static constexpr int kSize = 20;
    static constexpr int kRefreshMs = 60000;

    int kind() const { return kind_; }
    int look() const { return look_; }
    bool isPinned() const { return pinned_; }
    // The one picture of the nine that is shown (kind * 3 + look).
    int visiblePicture() const;

public slots:
    // Reads the kind again: a running share in the pop-up, else a live share that can be resumed.
    void refreshKind();
    // What a left-button release inside the button does.
    void click();

signals:
    // A left-button release inside the button.
    void clicked();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setKind(int kind);
    void setLook(int look);
    void showPicture();
    CustomLoadingLabel* picture(int index);

    int kind_ = Idle;
    int look_ = Normal;
    bool pinned_ = false;
    QTimer timer_;
    CustomLoadingLabel* pictures_[9] = {};
};
