/*
 * A single list widget of the main window's left pane whose first row is the home card. The
 * instance is created on first call with the parent given then. Selecting row 0, or calling
 * selectDevice, emits homeSelected, which connectSlave routes to the slave's showHome. The move
 * methods change the current row, clamped to the list and scrolled into view.
 */
#include "ui/masterwidget.h"

#include <QVBoxLayout>

#include "ui/kit/customlist.h"
#include "ui/masterhomeitem.h"
#include "ui/slavewidget.h"

MasterWidget* MasterWidget::instance_ = nullptr;

MasterWidget* MasterWidget::instance(QWidget* parent)
{
    // The parent is only used on the first call. Later calls return the existing widget, whatever
    // parent they pass.
    if (!instance_)
        instance_ = new MasterWidget(parent);
    return instance_;
}

void MasterWidget::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

MasterWidget::MasterWidget(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    list_ = new CustomList(this);
    list_->setObjectName("MasterList");
    list_->setFocusPolicy(Qt::ClickFocus);
    list_->setStyleSheet(
        "#MasterList { background-color: white; outline: 0; }"
        "#MasterList::item { border: none; padding: 0px; }"
        "#MasterList::item:selected { background: transparent; }");
    layout->addWidget(list_);
    connect(list_, &QListWidget::currentRowChanged, this, &MasterWidget::onCurrentRowChanged);
}

MasterWidget::~MasterWidget()
{
    // Also deleted with its parent window.
    if (instance_ == this)
        instance_ = nullptr;
}

void MasterWidget::start() { reload(); }

void MasterWidget::stop() { list_->clearAll(); }

void MasterWidget::reload()
{
    // The home item is added only when row 0 is not already a MasterHomeItem, so repeated reloads
    // do not stack home cards.
    if (!homeItem())
        list_->addItemAtHead(new MasterHomeItem());
    // The peer devices of the account and nearby follow the home card once the room list exists.
    list_->setCurrentRow(0);
    emit reloaded();
}

MasterHomeItem* MasterWidget::homeItem() const { return qobject_cast<MasterHomeItem*>(list_->getAt(0)); }

void MasterWidget::connectSlave(SlaveWidget* slave)
{
    // UniqueConnection makes a repeated connectSlave with the same slave a no-op, so showHome runs
    // once per emission.
    connect(this, &MasterWidget::homeSelected, slave, &SlaveWidget::showHome, Qt::UniqueConnection);
}

void MasterWidget::selectDevice(const QString& peerDevId)
{
    // Rooms are not listed yet: every device leads to the home card.
    Q_UNUSED(peerDevId);
    moveTo(0);
    // The signal is emitted here whether or not moveTo changed the row, so the home card is shown
    // even when row 0 was already current.
    emit homeSelected();
}

void MasterWidget::moveTo(int row)
{
    // With an empty list, the upper bound count() - 1 would be -1 and no row can be made current.
    if (list_->count() == 0)
        return;
    // Out-of-range targets stop at the ends. Example: with 3 rows on row 1, movePageDown asks for
    // 6 and lands on 2, and movePageUp asks for -4 and lands on 0.
    list_->setCurrentRow(qBound(0, row, list_->count() - 1));
    list_->scrollToItem(list_->currentItem());
}

void MasterWidget::onCurrentRowChanged(int row)
{
    // Only row 0 means anything here. Other rows emit nothing.
    if (row == 0)
        emit homeSelected();
}

void MasterWidget::moveUp() { moveTo(list_->currentRow() - 1); }

void MasterWidget::moveDown() { moveTo(list_->currentRow() + 1); }

void MasterWidget::moveHome() { moveTo(0); }

void MasterWidget::moveEnd() { moveTo(list_->count() - 1); }

// A page is a fixed 5 rows, not the number of rows visible.
void MasterWidget::movePageUp() { moveTo(list_->currentRow() - 5); }

void MasterWidget::movePageDown() { moveTo(list_->currentRow() + 5); }
