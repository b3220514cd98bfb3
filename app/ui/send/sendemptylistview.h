#pragma once

#include <QLabel>

// What the file box shows while it holds nothing; a click on it opens the file chooser.
class SendEmptyListView : public QLabel {
    Q_OBJECT
public:
    explicit SendEmptyListView(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
};
