#pragma once

#include <QObject>

class QWidget;

// Up, Down, Home, End, PgUp and PgDown on a window move in whichever list has the keyboard
// focus: the shared links, the device list or the room.
class ListShortcutManager : public QObject {
    Q_OBJECT
public:
    static ListShortcutManager* instance();
    static void cleanUp();

    void add(QWidget* window);

    enum Move { Up, Down, Home, End, PageUp, PageDown };
    // Hands the move to the first list that has the focus; false when none has it.
    bool route(Move move);

private:
    ListShortcutManager() = default;
    static ListShortcutManager* instance_;
};
