/*
 * Builds a history card's frame. It stacks the top, middle, file-list and bottom bands in one
 * column and lays a CardCover over the same grid cell, so setLoading can cover the bands while a
 * resend or resume starts. The middle band's thumbnail toggle opens or closes the file list and
 * then emits resized, so the enclosing item can lay itself out again.
 */
#include "ui/room/loadhistorycoreitem.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "ui/kit/palette.h"
#include "ui/room/bottombarhistory.h"
#include "ui/room/cardcover.h"
#include "ui/room/historyfilestatlist.h"
#include "ui/room/mainthumb.h"
#include "ui/room/middlebarhistory.h"
#include "ui/room/topbarhistory.h"

LoadHistoryCoreItem::LoadHistoryCoreItem(const HistoryContain& entry, bool inShareView, QWidget* parent)
    : QFrame(parent)
{
    setObjectName("historyCore");
    setStyleSheet(Palette::sheet("#historyCore { background: @surface; border: 1px solid @cardFrame; }"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(1, 1, 1, 1);
    grid->setSpacing(0);
    auto* bands = new QVBoxLayout();
    bands->setSpacing(0);
    top_ = new TopBarHistory(entry, inShareView, this);
    middle_ = new MiddleBarHistory(entry, this);
    files_ = new HistoryFileStatList(entry.getID(), entry.getTransTaskType().getType(), this);
    bottom_ = new BottomBarHistory(entry, this);
    bands->addWidget(top_);
    bands->addWidget(middle_);
    bands->addWidget(files_);
    bands->addWidget(bottom_);
    grid->addLayout(bands, 0, 0);
    // The cover is created after the bands, so as the later sibling it paints over them in the
    // shared cell (0, 0).
    cover_ = new CardCover(this);
    grid->addWidget(cover_, 0, 0);
    connect(middle_->thumb(), &MainThumb::toggled, this, [this](bool on) {
        files_->expand(on);
        emit resized();
    });
}

void LoadHistoryCoreItem::setLoading(bool on) { cover_->setLoading(on); }
