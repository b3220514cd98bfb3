#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The partner's terms, shown once before the first receive of a partner's link.
class LinkSharingTermsDialog : public QDialog {
    Q_OBJECT
public:
    LinkSharingTermsDialog(QWidget* parent, const QString& termsText);

    QString termsText() const;
    QPushButton* acceptButton() const { return accept_; }

private:
    QLabel* text_ = nullptr;
    QPushButton* accept_ = nullptr;
};
