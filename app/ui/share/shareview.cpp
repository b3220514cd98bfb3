/*
 * The shared-links pop-up is a frameless tool window over the main window. It holds the pinned
 * share button on its left and a rounded body with a title, a delete-all button and a timeline of
 * shares. instance() makes it, and setExisting registers it so the other parts reach it through
 * SharePane. show places it over the home card and dims the main window. forceUnfocus hides it and
 * undims on Escape, reject, a pinned-button click or activation lost outside the body. Closing is
 * ignored, so only hiding or cleanUp end it.
 */
#include "ui/share/shareview.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include "db/historymanager.h"
#include "ui/kit/custombutton.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"
#include "ui/kit/hostwindow.h"
#include "ui/shell/listshortcutmanager.h"
#include "ui/home/masterhomeitem.h"
#include "ui/home/masterwidget.h"
#include "ui/share/sharestate.h"
#include "ui/slavestateprovider.h"
#include "ui/room/slaveviewlist.h"
#include "ui/room/transtaskitem.h"

ShareView* ShareView::instance_ = nullptr;

// Those that feed the pop-up make it through its interface.
[[maybe_unused]] static const bool kMakerInstalled = (SharePane::setMaker([] { ShareView::instance(); }), true);

namespace {
const int kMargin = 7;
}

ShareView* ShareView::instance()
{
    if (!instance_)
        instance_ = new ShareView();
    return instance_;
}

void ShareView::cleanUp()
{
    // Undims first, because a visible pop-up had dimmed the main window in show.
    if (instance_ && instance_->isVisible())
        HostWindow::dim(false);
    delete instance_;
    instance_ = nullptr;
}

ShareView::ShareView() : QDialog(HostWindow::widget(), Qt::Tool | Qt::FramelessWindowHint)
{
    setExisting(this);
    // Translucent so that only the masked body and pinned button show; resizeEvent sets that mask.
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(false);
    setFixedWidth(kWidth);
    setFocusPolicy(Qt::StrongFocus);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* left = new QVBoxLayout();
    left->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    pinned_ = new ShareState(this, true);
    left->addWidget(pinned_);
    left->addStretch(1);
    layout->addLayout(left);

    auto* right = new QVBoxLayout();
    // The one pixel on the right and bottom keeps the timeline off the frame drawn in paintEvent.
    right->setContentsMargins(14, 0, 1, 1);
    right->setSpacing(5);
    auto* top = new QWidget(this);
    top->setFixedHeight(40);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 17, 0);
    title_ = new QLabel(top);
    title_->setFont(ScaledFont(14));
    title_->setStyleSheet(Palette::sheet("color: @titleText;"));
    title_->setAlignment(Qt::AlignCenter);
    deleteAll_ = new CustomButton(":resource/room/delete_focus.png", ":resource/room/delete_focus.png", top);
    deleteAll_->setTrackingCursor(true);
    // The title stays centred over the body: an equal space balances the button.
    topLayout->addSpacing(deleteAll_->sizeHint().width());
    topLayout->addWidget(title_, 1);
    topLayout->addWidget(deleteAll_, 0, Qt::AlignVCenter);
    right->addWidget(top);
    timeline_ = new SlaveViewList(QString(), this);
    right->addWidget(timeline_, 1);
    layout->addLayout(right, 1);

    connect(pinned_, &ShareState::clicked, this, &ShareView::forceUnfocus);
    connect(deleteAll_, &QPushButton::clicked, this, &ShareView::deleteAll);
    // Registered for the list shortcuts, which reach the timeline through the move methods.
    ListShortcutManager::instance()->add(this);
    ListShortcutManager::instance()->addPane(this);
    retranslate();
}

ShareView::~ShareView()
{
    // Also deleted with the main window, its parent.
    if (instance_ == this)
        instance_ = nullptr;
    if (SharePane::existing() == this)
        setExisting(nullptr);
}

void ShareView::retranslate() { title_->setText(tr("Shared Links")); }

void ShareView::show()
{
    if (const QWidget* window = HostWindow::widget())
        setFixedHeight(window->height() - 12);
    MasterHomeItem* home = MasterWidget::existing() ? MasterWidget::existing()->homeItem() : nullptr;
    if (home && home->shareState()) {
        // The pinned copy lies exactly over the home card's button.
        move(home->shareState()->mapToGlobal(QPoint(0, 0)) - QPoint(kMargin, kMargin));
    } else if (home) {
        // Without the button, the pop-up goes 39 pixels left of and 7 below the card's top-right
        // corner.
        const QPoint corner = home->mapToGlobal(QPoint(home->width(), 0));
        move(corner.x() - 39, corner.y() + 7);
    }
    QDialog::show();
    raise();
    activateWindow();
    setFocus();
    // Undone by forceUnfocus or cleanUp.
    HostWindow::dim(true);
}

void ShareView::showAsyc()
{
    // Deferred to the event loop, after the current event has been handled.
    QTimer::singleShot(0, this, [this] { show(); });
}

void ShareView::forceFocus()
{
    raise();
    activateWindow();
    setFocus();
}

void ShareView::forceUnfocus()
{
    if (isVisible())
        hide();
    HostWindow::dim(false);
}

void ShareView::restoreFocusState()
{
    // A hidden pop-up stays hidden.
    if (!isVisible())
        return;
    activateWindow();
    showAsyc();
}

TransTaskItem* ShareView::addTask(const TransFileStateList& list)
{
    show();
    TransTaskItem* item = timeline_->addTask(1, list);
    // The empty device ID asks the buttons to refresh their kind, so a new running share shows at
    // once.
    SlaveStateProvider::instance()->update(QString());
    return item;
}

void ShareView::addHistory(int historyID)
{
    timeline_->addHistory(historyID);
    SlaveStateProvider::instance()->update(QString());
}

bool ShareView::isTransTask() const { return timeline_->isTransTask(); }

void ShareView::allCancel() { timeline_->allCancel(); }

void ShareView::deleteAll()
{
    const int yes =
        CustomPopUpWidget::ask(tr("Are You Sure You Want To Delete All History?"), CustomPopUpWidget::YesNo);
    // Only an answer of 1 deletes, both in the history store and in the timeline.
    if (yes == 1) {
        HistoryManager::instance()->delShare();
        timeline_->removeAllHistory();
        SlaveStateProvider::instance()->update(QString());
    }
    // The message box took the focus, and this takes it back if the pop-up is still visible.
    restoreFocusState();
}

void ShareView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The body starts kBodyLeft pixels in, leaving the pinned-button column outside the frame; the
    // half-pixel insets put the antialiased 1-pixel outline on whole pixels.
    const QRectF body = QRectF(rect()).adjusted(kBodyLeft + 0.5, 0.5, -0.5, -0.5);
    painter.setPen(Palette::cardFrame());
    painter.setBrush(Palette::surface());
    painter.drawRoundedRect(body, 4, 4);
}

void ShareView::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The body and the pinned button only: a translucent window turns black without a
    // compositing manager.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(kBodyLeft, 0, 0, 0), 4, 4);
    QRegion region(shape.toFillPolygon().toPolygon());
    // The pinned button by the outline of its picture, so its round corners show what is behind.
    const QBitmap outline = QPixmap(":resource/sharelink/ic_sharelink_pressed.png").mask();
    // A picture with no mask falls back to the whole 20-pixel square at the button's place.
    region += outline.isNull() ? QRegion(kMargin, kMargin, ShareState::kSize, ShareState::kSize)
                               : QRegion(outline).translated(kMargin, kMargin);
    setMask(region);
}

void ShareView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        forceUnfocus();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ShareView::reject() { forceUnfocus(); }

void ShareView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    // A click elsewhere takes the focus: hide, unless the click was on the body itself (a message
    // box or the browser opened from inside takes it too).
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() &&
        !geometry().adjusted(kBodyLeft, 0, 0, 0).contains(QCursor::pos()))
        forceUnfocus();
    QDialog::changeEvent(event);
}

// Close requests are ignored; the pop-up only hides.
void ShareView::closeEvent(QCloseEvent* event) { event->ignore(); }

// Each move call passes straight to the timeline.
void ShareView::moveUp() { timeline_->moveUp(); }

void ShareView::moveDown() { timeline_->moveDown(); }

void ShareView::moveHome() { timeline_->moveHome(); }

void ShareView::moveEnd() { timeline_->moveEnd(); }

void ShareView::movePageUp() { timeline_->movePageUp(); }

void ShareView::movePageDown() { timeline_->movePageDown(); }
