/*
 * A loading overlay that starts hidden. setLoading(true) shows it above its siblings with the
 * animation running; setLoading(false) hides it and stops the animation.
 */
#include "ui/room/cardcover.h"

#include "ui/kit/palette.h"

CardCover::CardCover(QWidget* parent) : CustomLoadingLabel(parent)
{
    setGif(":/resource/common/loading_03.gif");
    setAlignment(Qt::AlignCenter);
    setStyleSheet(Palette::sheet("background-color:@surface;"));
    hide();
}

void CardCover::setLoading(bool on)
{
    setVisible(on);
    if (on) {
        // Raising it puts the cover over sibling widgets created after it.
        raise();
        start();
    } else {
        stop();
    }
}
