#pragma once

#include "ui/cardtextbutton.h"

// "Open Folder" of a receive card: shows the folder the files went to.
class OpenFolderButton : public CardTextButton {
    Q_OBJECT
public:
    // An empty folder means the configured receive folder at the time of the click.
    explicit OpenFolderButton(const QString& folder, QWidget* parent = nullptr);

private:
    void open();
    QString folder_;
};
