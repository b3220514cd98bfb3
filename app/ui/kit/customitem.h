#pragma once

#include <QWidget>

class QListWidgetItem;

// A widget that is one row of a CustomList. The row takes the widget's size hint.
class CustomItem : public QWidget {
    Q_OBJECT
public:
    explicit CustomItem(QWidget* parent = nullptr);

    // Sizes the row to the widget's current size hint.
    virtual void autoLayout();
    void setHide(bool hide);

    QListWidgetItem* listItem() const { return listItem_; }
    void setListItem(QListWidgetItem* item) { listItem_ = item; }

signals:
    // Asks the list to drop this row.
    void sendSigRemove(CustomItem* item);

private:
    QListWidgetItem* listItem_ = nullptr;
};
