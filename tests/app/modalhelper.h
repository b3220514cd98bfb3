#pragma once

#include <functional>

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

// A quit requested by an earlier test (the proxy dialog's rejection) makes every later local
// event loop, a dialog's exec() among them, return at once. Running the main loop once clears it.
inline void clearQuitRequest()
{
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

// Acts on the next modal dialog of type T as soon as it is shown (a dialog's exec() blocks the
// test). Polls from the event loop the dialog runs; gives up after the timeout.
template <typename T>
class ModalHelper : public QObject {
public:
    explicit ModalHelper(std::function<void(T*)> action, int timeoutMs = 10000) : action_(std::move(action))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this, timeoutMs] {
            elapsed_ += 10;
            if (T* dialog = qobject_cast<T*>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
                if (seen_.contains(dialog))
                    return;
                seen_.append(dialog);
                ++count_;
                action_(dialog);
                if (once_)
                    timer_.stop();
            } else if (elapsed_ > timeoutMs) {
                timer_.stop();
            }
        });
        timer_.start();
    }
    // Keep acting on every further dialog of the type, not only the first.
    void repeat() { once_ = false; }
    int count() const { return count_; }

private:
    std::function<void(T*)> action_;
    QTimer timer_;
    QList<QPointer<T>> seen_;
    int elapsed_ = 0;
    int count_ = 0;
    bool once_ = true;
};
