#include "ui/shell/listshortcutmanager.h"

#include <QApplication>
#include <QShortcut>

#include "ui/home/masterwidget.h"
#include "ui/share/shareview.h"
#include "ui/shell/slavewidget.h"

ListShortcutManager* ListShortcutManager::instance_ = nullptr;

namespace {
bool hasFocusWithin(const QWidget* widget)
{
    const QWidget* focus = QApplication::focusWidget();
    return widget && focus && (focus == widget || widget->isAncestorOf(focus));
}

template <typename Pane>
void apply(Pane* pane, ListShortcutManager::Move move)
{
    switch (move) {
    case ListShortcutManager::Up: pane->moveUp(); break;
    case ListShortcutManager::Down: pane->moveDown(); break;
    case ListShortcutManager::Home: pane->moveHome(); break;
    case ListShortcutManager::End: pane->moveEnd(); break;
    case ListShortcutManager::PageUp: pane->movePageUp(); break;
    case ListShortcutManager::PageDown: pane->movePageDown(); break;
    }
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
        connect(shortcut, &QShortcut::activated, this, [this, move] { route(move); });
    }
}

bool ListShortcutManager::route(Move move)
{
    if (ShareView* view = ShareView::existing(); view && view->isVisible() && hasFocusWithin(view)) {
        apply(view, move);
        return true;
    }
    if (MasterWidget* master = MasterWidget::existing(); hasFocusWithin(master)) {
        apply(master, move);
        return true;
    }
    if (SlaveWidget* slave = SlaveWidget::existing(); hasFocusWithin(slave)) {
        apply(slave, move);
        return true;
    }
    return false;
}
