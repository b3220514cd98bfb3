#pragma once

#include "ui/room/cardtextbutton.h"

// "Open Folder" of a receive card: shows the folder the files went to.
class OpenFolderButton : public CardTextButton {
    Q_OBJECT
public:
    // The configured receive folder, as it is at the time of the click (running transfers).
    explicit OpenFolderButton(QWidget* parent = nullptr);
    // The folder a past transfer went to; an empty one is reported as missing.
    explicit OpenFolderButton(const QString& folder, QWidget* parent = nullptr);

private:
    void open();
    QString folder_;
    bool configured_ = false;
};
