#include "ui/kit/profilenotice.h"

ProfileNotice* ProfileNotice::instance()
{
    // Lives as long as the program: views connect to it and go before it.
    static ProfileNotice* notice = new ProfileNotice();
    return notice;
}
