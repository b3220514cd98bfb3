#pragma once

#include <QPixmap>
#include <QString>

// The user's profile picture files under data directory + "/thumb".
class ThumbWriter {
public:
    static ThumbWriter* instance();
    static void cleanUp();

    // Saves as PNG, replacing a file of that name; false when it could not be written.
    bool write(const QString& name, const QPixmap& picture) const;
    // A null picture when the file is missing.
    QPixmap read(const QString& name) const;
    // Where a name is kept: only its last path component counts, so a name can never reach
    // outside the folder.
    QString pathOf(const QString& name) const;

private:
    ThumbWriter() = default;
    static ThumbWriter* instance_;
};
