/*
 * Builds the Preference page: receive options, the download folder row, then system options,
 * stacked top to bottom. Each check box starts from its GlobalConfig value and reports edits only
 * through changed(), which the dialog uses to enable Apply; the page never writes those values
 * itself. The folder is the exception: changeFolder() stores it as soon as a writable directory is
 * picked. showFolder() keeps the full path in folderPath_ while the label shows an elided copy.
 * retranslate() sets every visible string and runs again on each language change.
 */
#include "ui/settings/settingpreferencepage.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/globalconfig.h"
#include "core/writablepathchecker.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"

namespace {
// Shared look for the "Receive" and "System" headings; their text is filled in later by
// retranslate().
QLabel* sectionTitle(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(ScaledFont::sectionTitle());
    label->setStyleSheet(Palette::sheet("color: @formText;"));
    return label;
}
}  // namespace

SettingPreferencePage::SettingPreferencePage(QWidget* parent) : QWidget(parent)
{
    GlobalConfig* config = GlobalConfig::instance();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 20, 15, 15);
    layout->setSpacing(13);
    receiveTitle_ = sectionTitle(this);
    layout->addWidget(receiveTitle_);
    overwrite_ = makeBox(config->getOverWriteFlag());
    preserveTime_ = makeBox(config->getPreserveFileTimeFlag());
    discoverable_ = makeBox(config->getDeskDiscoverableFlag());
    for (QCheckBox* box : {overwrite_, preserveTime_, discoverable_})
        layout->addWidget(box);

    auto* path = new QHBoxLayout();
    path->setSpacing(10);
    pathTitle_ = new QLabel(this);
    pathTitle_->setFont(ScaledFont(10));
    pathTitle_->setStyleSheet(Palette::sheet("color: @formLabel;"));
    path->addWidget(pathTitle_);
    folder_ = new QLabel(this);
    folder_->setFixedSize(240, 36);
    folder_->setFont(ScaledFont(10));
    folder_->setStyleSheet(Palette::sheet("border: 1px solid @editorFrame; color: @formLabel; padding-left: 6px;"));
    // Must come after setFixedSize, because showFolder() elides against folder_->width(); before
    // that the label would not yet have its 240 px width.
    showFolder(config->getRecvPath());
    path->addWidget(folder_);
    changeFolder_ = new QPushButton(this);
    changeFolder_->setFixedHeight(36);
    changeFolder_->setFont(ScaledFont(10));
    changeFolder_->setCursor(Qt::PointingHandCursor);
    changeFolder_->setStyleSheet(
        Palette::sheet("QPushButton { color: @textOnColour; background-color: @greyButton; border: none; "
                       "border-radius: 2px; padding: 0 12px; }"
                       "QPushButton:hover { background-color: @greyButtonHover; }"));
    path->addWidget(changeFolder_);
    path->addStretch(1);
    layout->addLayout(path);

    systemTitle_ = sectionTitle(this);
    layout->addSpacing(7);
    layout->addWidget(systemTitle_);
    launchOnBoot_ = makeBox(config->getLaunchOnBootFlag());
    tray_ = makeBox(config->getEnableTrayFlag());
    notiPopup_ = makeBox(config->getNotiPopupFlag());
    analytics_ = makeBox(config->getUsageAnalyticsFlag());
    for (QCheckBox* box : {launchOnBoot_, tray_, notiPopup_, analytics_})
        layout->addWidget(box);
    layout->addStretch(1);
    connect(changeFolder_, &QPushButton::clicked, this, &SettingPreferencePage::changeFolder);
    // Last, once every widget it sets text on exists.
    retranslate();
}

QCheckBox* SettingPreferencePage::makeBox(bool checked)
{
    auto* box = new QCheckBox(this);
    // The state is set before toggled is connected, so loading the stored value emits no changed()
    // and Apply stays disabled when the dialog opens.
    box->setChecked(checked);
    box->setFont(ScaledFont(10));
    box->setCursor(Qt::PointingHandCursor);
    box->setStyleSheet(
        Palette::sheet("QCheckBox { color: @formText; spacing: 8px; }"
                       "QCheckBox::indicator:checked { image: url(:resource/setting/checkbox_checked.png); }"
                       "QCheckBox::indicator:unchecked { image: url(:resource/setting/checkbox_off.png); }"));
    connect(box, &QCheckBox::toggled, this, &SettingPreferencePage::changed);
    return box;
}

void SettingPreferencePage::changeFolder()
{
    // Loops until the user cancels or picks a writable folder; an unwritable choice shows a notice
    // and reopens the picker at the last accepted folder.
    for (;;) {
        const QString chosen =
            QFileDialog::getExistingDirectory(this, tr("Open Directory"), folderPath_, QFileDialog::ShowDirsOnly);
        // An empty result means the picker was cancelled; the stored folder and the label stay as
        // they were.
        if (chosen.isEmpty())
            return;
        if (WritablePathChecker::instance()->isWritable(chosen)) {
            // Stored at once, not with OK or Apply.
            GlobalConfig::instance()->setRecvPath(chosen);
            showFolder(chosen);
            // Enables Apply in the dialog; the dialog's reject() compares the stored folder with
            // the last applied one and restores it on Cancel.
            emit changed();
            return;
        }
        CustomPopUpWidget::ask(tr("Folder is unavailable for use"), CustomPopUpWidget::CloseOnly);
    }
}

void SettingPreferencePage::showFolder(const QString& path)
{
    // The end of a path names the folder, so a long one loses its middle; the whole is the tip.
    // The room is the label's less its frame (1 px a side) and its padding (6 px).
    folderPath_ = path;
    // With the fixed 240 px width this gives 240 - 2 - 6 - 4 = 228 px; a wider path keeps its
    // start and end with an ellipsis between them.
    const int room = folder_->width() - 2 - 6 - 4;
    folder_->setText(QFontMetrics(folder_->font()).elidedText(path, Qt::ElideMiddle, room));
    folder_->setToolTip(path);
}

// Runs from the constructor and on every LanguageChange; it only replaces text, so check states
// and the folder are untouched.
void SettingPreferencePage::retranslate()
{
    receiveTitle_->setText(tr("Receive"));
    overwrite_->setText(tr("Overwrite Existing File (Skip The Same File Name/Size)"));
    preserveTime_->setText(tr("Preserve Original File Timestamp"));
    discoverable_->setText(tr("Make Desktop Discoverable"));
    pathTitle_->setText(tr("Download Path"));
    changeFolder_->setText(tr("Change Folder"));
    systemTitle_->setText(tr("System"));
    launchOnBoot_->setText(tr("Launch Trovanti At System Boot"));
    tray_->setText(tr("Close Button Moves Trovanti To Tray"));
    notiPopup_->setText(tr("Show Notification Pop-Up"));
    analytics_->setText(tr("Send Anonymous Usage Statistics"));
}

void SettingPreferencePage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
