/*
 * Builds and drives the one shared-links pop-up, a frameless tool window whose title, list and
 * empty text sit to the right of a pinned copy of the home card's button. popUp() places it over
 * an anchor, shows it and dims the main window. Escape, the pinned button and losing activation
 * all end in forceUnfocus(), which hides the pop-up and lifts the dim. The mask and the painting
 * keep only the rounded body and the pinned square visible.
 */
#include "ui/shareview.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/kit/custombutton.h"
#include "ui/kit/customlist.h"
#include "ui/kit/scaledfont.h"
#include "ui/mainwidget.h"

ShareView* ShareView::instance_ = nullptr;

ShareView* ShareView::instance()
{
    if (!instance_)
        instance_ = new ShareView();
    return instance_;
}

void ShareView::cleanUp()
{
    // The dim is lifted before deleting, and only when a pop-up exists and the main window is
    // still there.
    if (instance_ && MainWidget::existing())
        MainWidget::existing()->setDim(false);
    delete instance_;
    instance_ = nullptr;
}

ShareView::ShareView() : QWidget(MainWidget::existing(), Qt::Tool | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(kWidth);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(55, 0, 7, 7);
    layout->setSpacing(5);
    title_ = new QLabel(this);
    title_->setFont(ScaledFont(14));
    title_->setStyleSheet("color: rgb(1, 1, 1);");
    title_->setAlignment(Qt::AlignCenter);
    title_->setFixedHeight(40);
    layout->addWidget(title_);
    list_ = new CustomList(this);
    list_->setStyleSheet("QListWidget { background: transparent; }");
    list_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(list_, 1);
    empty_ = new QLabel(this);
    empty_->setFont(ScaledFont(10));
    empty_->setStyleSheet("color: #b2b2b2;");
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    layout->addWidget(empty_, 1);
    list_->hide();
    // The pinned copy of the state button lies exactly over the home card's own; a click on it
    // closes the pop-up.
    auto* pinned = new CustomButton(this);
    pinned->setImages(":resource/sharelink/ic_sharelink_pressed.png", ":resource/sharelink/ic_sharelink_pressed.png");
    pinned->setGeometry(19, 7, 20, 20);
    connect(pinned, &QPushButton::clicked, this, &ShareView::forceUnfocus);
    retranslate();
}

void ShareView::retranslate()
{
    title_->setText(tr("Shared Links"));
    empty_->setText(tr("No Shared Links"));
}

void ShareView::popUp(QWidget* anchor)
{
    MainWidget* window = MainWidget::existing();
    if (window)
        setFixedHeight(window->height() - 12);
    if (anchor) {
        // The pop-up's pinned corner sits over the button, the body to its right.
        const QPoint corner = anchor->mapToGlobal(QPoint(anchor->width(), 0));
        // For example, an anchor 20 wide at global (100, 50) gives a corner of (120, 50) and a
        // pop-up at (81, 43), which puts the pinned button at (19, 7) exactly over the anchor.
        move(corner.x() - 39, corner.y() - 7);
    }
    show();
    raise();
    activateWindow();
    setFocus();
    if (window)
        window->setDim(true);
}

void ShareView::forceUnfocus()
{
    // Does nothing while hidden, so the main window's moves, which call this every time, leave
    // alone a dim the pop-up did not set.
    if (!isVisible())
        return;
    hide();
    if (MainWidget* window = MainWidget::existing())
        window->setDim(false);
}

void ShareView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel insets put the one-pixel border on pixel centres, inside the mask that starts
    // at x 41.
    const QRectF body = QRectF(rect()).adjusted(41.5, 0.5, -0.5, -0.5);
    painter.setPen(QColor(222, 222, 222));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(body, 4, 4);
}

void ShareView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The body and the pinned button only: a translucent window turns black without a
    // compositing manager.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(41, 0, 0, 0), 4, 4);
    shape.addRect(19, 7, 20, 20);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void ShareView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        forceUnfocus();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ShareView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    // Losing activation hides the pop-up unless the pointer is over its body; geometry() and
    // QCursor::pos() are both in screen coordinates for this top-level window.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() &&
        !geometry().adjusted(41, 0, 0, 0).contains(QCursor::pos()))
        forceUnfocus();
    QWidget::changeEvent(event);
}

// Close requests are refused, so the pop-up leaves only through forceUnfocus(), which also lifts
// the dim.
void ShareView::closeEvent(QCloseEvent* event) { event->ignore(); }

void ShareView::moveTo(int row)
{
    // With 3 rows and row 1 current, movePageDown() asks for row 6 and lands on row 2. With no
    // current row (-1), moveUp() lands on row 0. An empty list is left alone.
    if (list_->count() > 0)
        list_->setCurrentRow(qBound(0, row, list_->count() - 1));
}

void ShareView::moveUp() { moveTo(list_->currentRow() - 1); }

void ShareView::moveDown() { moveTo(list_->currentRow() + 1); }

void ShareView::moveHome() { moveTo(0); }

void ShareView::moveEnd() { moveTo(list_->count() - 1); }

void ShareView::movePageUp() { moveTo(list_->currentRow() - 5); }

void ShareView::movePageDown() { moveTo(list_->currentRow() + 5); }
