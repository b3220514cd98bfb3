#pragma once

#include <QDateTime>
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
    // The time a timeline sorts the row by; rows without one (separators) return an invalid time.
    virtual QDateTime getTime() const { return {}; }
    // Takes the row out of its list (the list deletes the widget).
    void remove() { emit sendSigRemove(this); }

    QListWidgetItem* listItem() const { return listItem_; }
    void setListItem(QListWidgetItem* item) { listItem_ = item; }

signals:
    // Asks the list to drop this row.
    void sendSigRemove(CustomItem* item);

private:
    QListWidgetItem* listItem_ = nullptr;
};
