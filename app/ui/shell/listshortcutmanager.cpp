/*
 * Routes six navigation keys from the added windows to whichever registered list holds the
 * keyboard focus, checking the lists in the order they were added.
 */
#include "ui/shell/listshortcutmanager.h"

#include <QApplication>
#include <QShortcut>

ListShortcutManager* ListShortcutManager::instance_ = nullptr;

namespace {
bool hasFocusWithin(const QWidget* widget)
{
    const QWidget* focus = QApplication::focusWidget();
    // True when the focus widget is the list itself or a child of it; a deleted list, now a null
    // pointer, never matches.
    return widget && focus && (focus == widget || widget->isAncestorOf(focus));
}

}  // namespace

ListShortcutManager* ListShortcutManager::instance()
{
    if (!instance_)
        instance_ = new ListShortcutManager();
    return instance_;
}

void ListShortcutManager::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

void ListShortcutManager::add(QWidget* window)
{
    const QList<QPair<const char*, Move>> keys = {{"Up", Up},   {"Down", Down},   {"Home", Home},
                                                  {"End", End}, {"PgUp", PageUp}, {"PgDown", PageDown}};
    for (const auto& key : keys) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(key.first)), window);
        const Move move = key.second;
        // The move is copied into each lambda, so every shortcut keeps its own.
        connect(shortcut, &QShortcut::activated, this, [this, move] { route(move); });
    }
}

void ListShortcutManager::addList(QWidget* list, std::function<void(Move)> move)
{
    lists_.append({list, std::move(move)});
}

bool ListShortcutManager::route(Move move)
{
    // The first list in the order of adding that holds the focus gets the move.
    for (const List& list : lists_) {
        if (hasFocusWithin(list.widget)) {
            list.move(move);
            return true;
        }
    }
    return false;
}
