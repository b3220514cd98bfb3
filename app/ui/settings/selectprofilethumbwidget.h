#pragma once

#include <QDialog>
#include <QImage>

class QLabel;
class QPushButton;
class ProfileThumbRubber;

// The profile picture editor: the chosen picture under a dark veil, a square selection on it,
// "Cancel" and "Save". "Save" crops the picture at its full size to the selection.
class SelectProfileThumbWidget : public QDialog {
    Q_OBJECT
public:
    explicit SelectProfileThumbWidget(const QImage& picture, QWidget* parent = nullptr);

    static constexpr int kWidth = 300;
    static constexpr int kHeight = 312;
    static constexpr int kViewWidth = 300;
    static constexpr int kViewHeight = 200;

    // The selection mapped back onto the full picture.
    QRect cropRect() const;
    // The cropped picture after "Save".
    const QImage& result() const { return result_; }
    ProfileThumbRubber* rubber() const { return rubber_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }

public slots:
    void save();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void retranslate();

    QImage picture_;
    QImage result_;
    QPixmap shown_;
    QRect shownRect_;
    QWidget* view_ = nullptr;
    ProfileThumbRubber* rubber_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
};
