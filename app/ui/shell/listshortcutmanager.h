#pragma once

#include <functional>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

// Up, Down, Home, End, PgUp and PgDown on a window move in whichever list has the keyboard
// focus: the shared links, the device list or the room.
class ListShortcutManager : public QObject {
    Q_OBJECT
public:
    static ListShortcutManager* instance();
    static void cleanUp();

    // The keys work in this window.
    void add(QWidget* window);

    enum Move { Up, Down, Home, End, PageUp, PageDown };
    // A list the keys move in while the focus is within it; `move` does it.
    void addList(QWidget* list, std::function<void(Move)> move);
    // The same for a pane with moveUp(), moveDown(), moveHome(), moveEnd(), movePageUp() and
    // movePageDown().
    template <typename Pane>
    void addPane(Pane* pane)
    {
        addList(pane, [pane](Move move) {
            switch (move) {
            case Up: pane->moveUp(); break;
            case Down: pane->moveDown(); break;
            case Home: pane->moveHome(); break;
            case End: pane->moveEnd(); break;
            case PageUp: pane->movePageUp(); break;
            case PageDown: pane->movePageDown(); break;
            }
        });
    }
    // Hands the move to the first list that has the focus; false when none has it.
    bool route(Move move);

private:
    ListShortcutManager() = default;

    struct List {
        QPointer<QWidget> widget;
        std::function<void(Move)> move;
    };
    QList<List> lists_;
    static ListShortcutManager* instance_;
};
