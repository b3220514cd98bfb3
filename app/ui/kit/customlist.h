#pragma once

#include <QList>
#include <QListWidget>

class CustomItem;

// A list whose rows are widgets (CustomItem). The list owns the rows' widgets.
class CustomList : public QListWidget {
    Q_OBJECT
public:
    explicit CustomList(QWidget* parent = nullptr);

    void addItemAtTail(CustomItem* item);
    void addItemAtHead(CustomItem* item);
    void addItemAtIndex(int index, CustomItem* item);
    void removeAt(int index);
    CustomItem* getAt(int index) const;
    int findIndex(const CustomItem* item) const;
    QList<CustomItem*> getItemList() const;
    void clearAll();

signals:
    void removed();

private slots:
    void recvSigRemove(CustomItem* item);
};
