#pragma once

#include <QByteArray>

#include "task/transfilestatelist.h"

// The main thumbnail of a send: the first picture among its files, scaled down, as JPEG bytes.
// It travels with pushed keys and is kept in the history.
class MainThumbExtractor {
public:
    static MainThumbExtractor* instance();
    static void cleanUp();

    // Empty when no file of the list is a picture that loads.
    QByteArray getThumb(const TransFileStateList& files, int width, int height) const;

private:
    MainThumbExtractor() = default;
    static MainThumbExtractor* instance_;
};
