#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QtTest>

#include "modalhelper.h"
#include "task/repeatertransfer.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/receive/receiveinvoker.h"
#include "ui/receive/receiver.h"
#include "ui/receive/receivewidget.h"
#include "ui/room/cardtextbutton.h"
#include "ui/room/transtaskitem.h"

// One receive started from the key-entry dialog, as the user starts it, followed to its end: the
// lowest byte count any of its file states reported (where the bytes started) and how it ended.
class TypedReceive : public QObject {
public:
    explicit TypedReceive(const QString& key)
    {
        dialog_.show();
        dialog_.editor()->setText(key);
        QTest::keyClick(dialog_.editor(), Qt::Key_Return);
        // The dialog has made and started its receiver by now; its first file state comes only
        // after the key's lookup at the service.
        const QList<Receiver*> running = ReceiveInvoker::instance()->findChildren<Receiver*>();
        if (running.size() != 1)
            return;
        receiver_ = running.first();
        connect(receiver_, &Receiver::beginTrans, this, [this] { began_ = true; });
        connect(receiver_, &Receiver::endTrans, this, [this] { ended_ = true; });
        connect(receiver_, &Receiver::error, this, [this](const QString& text) {
            ended_ = true;
            error_ = text;
        });
        TaskBase* task = receiver_->task();
        if (auto* repeater = task ? qobject_cast<RepeaterTransfer*>(task->getRepeater()) : nullptr) {
            connect(repeater, &RepeaterTransfer::sendSigFileState, this, [this](const TransFileState& state) {
                if (lowest_ < 0 || state.getTransSize() < lowest_)
                    lowest_ = state.getTransSize();
            });
        }
    }
    bool started() const { return receiver_ != nullptr; }
    Receiver* receiver() const { return receiver_; }
    // The transfer got as far as its live card.
    bool began() const { return began_; }
    bool ended() const { return ended_; }
    // The key-entry dialog: it closes once the transfer begins, else shows the error under the key.
    ReceiveWidget& dialog() { return dialog_; }
    const QString& error() const { return error_; }
    qint64 lowestDone() const { return lowest_; }

    // Pauses from the live card ("Pause", then "Yes" to the question), as the user does.
    bool pause()
    {
        TransTaskItem* card = receiver_ ? receiver_->card() : nullptr;
        if (!card)
            return false;
        auto* button = card->findChild<CardTextButton*>("pauseButton");
        if (!button)
            return false;
        ModalHelper<CustomPopUpWidget> yes([](CustomPopUpWidget* box) { box->yesButton()->click(); });
        QTest::mouseClick(button, Qt::LeftButton);
        return yes.count() == 1;
    }

private:
    ReceiveWidget dialog_;
    QPointer<Receiver> receiver_;
    bool began_ = false;
    bool ended_ = false;
    QString error_;
    qint64 lowest_ = -1;
};
