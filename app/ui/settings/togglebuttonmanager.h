#pragma once

#include <QList>
#include <QObject>

class QPushButton;

// Keeps a set of two-state buttons exclusive: exactly one is selected, and selecting one
// deselects the others.
class ToggleButtonManager : public QObject {
    Q_OBJECT
public:
    explicit ToggleButtonManager(QObject* parent = nullptr) : QObject(parent) {}

    // The first button added starts selected.
    void add(QPushButton* button);
    void select(int index);
    int selected() const { return selected_; }
    QPushButton* button(int index) const { return buttons_.value(index); }

signals:
    void selectedChanged(int index);

private:
    QList<QPushButton*> buttons_;
    int selected_ = -1;
};
