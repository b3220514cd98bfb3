#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

// Ends a modal window that nothing in the test answers: after `patienceMs` it is rejected (or closed)
// and its title and class are kept, so a fault that opens an unexpected dialog fails the test in
// seconds instead of holding its event loop until the run's time limit.
class ModalWatchdog : public QObject {
public:
    explicit ModalWatchdog(int patienceMs = 15000) : patience_(patienceMs)
    {
        timer_.setInterval(100);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { look(); });
        timer_.start();
    }
    // The modal windows it had to end; empty when every one was answered by the test.
    const QStringList& ended() const { return ended_; }

private:
    void look()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != current_) {
            current_ = modal;
            waited_ = 0;
            return;
        }
        if (!modal || (waited_ += 100) < patience_)
            return;
        ended_ << QString("%1 \"%2\"").arg(modal->metaObject()->className(), modal->windowTitle());
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        current_ = nullptr;
        waited_ = 0;
    }

    QTimer timer_;
    QPointer<QWidget> current_;
    int patience_;
    int waited_ = 0;
    QStringList ended_;
};
