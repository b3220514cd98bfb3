/*
 * A frameless popup menu of two buttons that is deleted whenever it closes. signedIn_ is read from
 * LogInOutManager once, at construction, and fixes the second button's icon, label and action for
 * the popup's life. Each action closes the menu first. The settings and sign-in dialogs then open
 * from a zero-delay timer, while sign-out acts at once. Losing activation or focus also closes the
 * popup.
 */
#include "ui/account/logoutwidget.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include "core/globalconfig.h"
#include "ui/kit/custombutton.h"
#include "ui/kit/hostwindow.h"
#include "ui/kit/palette.h"
#include "ui/kit/profilenotice.h"
#include "ui/kit/scaledfont.h"
#include "ui/account/loginoutmanager.h"
#include "ui/account/loginpopupwidget.h"
#include "ui/settings/settingwidget.h"

LogoutWidget::LogoutWidget(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kWidth, kHeight);
    // Cut to the rounded shape: a translucent window turns black without a compositing manager.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 5, 5);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
    setFocusPolicy(Qt::StrongFocus);
    signedIn_ = LogInOutManager::instance()->isLoggedIn();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    settings_ = new CustomButton(":resource/master/settings_normal.png", ":resource/master/settings_focus.png", this);
    account_ = signedIn_
                   ? new CustomButton(":resource/master/logout_normal.png", ":resource/master/logout_focus.png", this)
                   : new CustomButton(":resource/master/login_normal.png", ":resource/master/login_focus.png", this);
    for (CustomButton* button : {settings_, account_}) {
        // (87 - 1) / 2 gives 43 per button. With the spacing of 1, the two buttons fill all 87
        // pixels and leave row 43 for the divider drawn in paintEvent.
        button->setFixedHeight((kHeight - 1) / 2);
        button->setSpacing(10);
        button->setTrackingCursor(true);
        layout->addWidget(button);
    }
    connect(settings_, &QPushButton::clicked, this, &LogoutWidget::openSettings);
    connect(account_, &QPushButton::clicked, this, &LogoutWidget::logInOrOut);
    retranslate();
}

void LogoutWidget::retranslate()
{
    const ScaledFont font(10);
    settings_->setTextPixmap(tr("Settings"), font, Palette::text(), Palette::text());
    account_->setTextPixmap(signedIn_ ? tr("Log Out") : tr("Log In"), font, Palette::text(), Palette::text());
}

void LogoutWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        close();
    QWidget::changeEvent(event);
}

void LogoutWidget::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (isVisible() && !isActiveWindow())
        close();
}

void LogoutWidget::openSettings()
{
    close();
    // The dialog runs from the event loop, after the menu is gone.
    QTimer::singleShot(0, [] {
        // The lambda captures nothing of the menu, because WA_DeleteOnClose deletes it once it is
        // closed.
        SettingWidget dialog(HostWindow::widget());
        dialog.exec();
    });
}

void LogoutWidget::logInOrOut()
{
    const bool signedIn = signedIn_;
    close();
    if (signedIn) {
        // Sign-out is only started here. The stored id and password are removed at once, before
        // its answer comes.
        LogInOutManager::instance()->logout();
        GlobalConfig::instance()->removeUserID();
        GlobalConfig::instance()->removeUserPassword();
        ProfileNotice::instance()->notify();
        return;
    }
    QTimer::singleShot(0, [] {
        // The dialog is the shared one, and init returns it to sign-in mode with the remembered
        // address.
        LoginPopUpWidget* dialog = LoginPopUpWidget::instance(HostWindow::widget());
        dialog->init();
        dialog->exec();
    });
}

void LogoutWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset puts the 1-pixel outline on pixel centres, inside the mask.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.fillPath(shape, Palette::surface());
    painter.setPen(Palette::menuDivider());
    painter.drawPath(shape);
    // At a height of 87 the line runs at y = 43.5, which is the centre of pixel row 43, the gap
    // between the buttons.
    painter.drawLine(QPointF(0, height() / 2.0), QPointF(width(), height() / 2.0));
}
