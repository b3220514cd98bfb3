#pragma once

#include <QPixmap>
#include <QWidget>

class CustomButton;
class CustomClippedPixmap;

// The round profile picture of the settings dialog with its camera button: the button picks a
// picture file, the picture editor crops it, and the result is shown here until it is saved.
class ProfileThumbWidget : public QWidget {
    Q_OBJECT
public:
    explicit ProfileThumbWidget(QWidget* parent = nullptr);

    static constexpr int kSide = 100;
    static const char* const kFilters;

    // The saved own picture, else the empty one.
    static QPixmap savedOrEmpty();
    // The picture chosen in this dialog (null before one was).
    const QPixmap& chosen() const { return chosen_; }
    bool isTouched() const { return touched_; }
    const QPixmap& shown() const;
    CustomButton* cameraButton() const { return camera_; }

public slots:
    // File dialog, then the picture editor.
    void choose();
    // The editor on a picture file; false when it does not load as a picture.
    bool edit(const QString& path);

signals:
    void changed();

private:
    CustomClippedPixmap* picture_ = nullptr;
    CustomButton* camera_ = nullptr;
    QPixmap chosen_;
    bool touched_ = false;
};
