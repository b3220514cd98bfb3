#pragma once

#include <functional>

#include "task/transfilestatelist.h"

class TransTaskItem;

// The shared-links pop-up as those that feed it see it (the senders of shares, the share
// button, the cards in it), so that none of them includes the pop-up that holds them. The
// pop-up registers itself while it exists; the main window installs how it is made.
class SharePane {
public:
    static SharePane* existing() { return current_; }
    // The pop-up, made on first use; null when no main window installed the way to make it.
    static SharePane* instance()
    {
        if (!current_ && maker())
            maker()();
        return current_;
    }
    static void setMaker(std::function<void()> make) { maker() = std::move(make); }

    // Shows the pop-up over the home card and dims the main window.
    virtual void show() = 0;
    // After a message box shown from inside the pop-up: take the focus back while visible.
    virtual void restoreFocusState() = 0;
    // A running share's live card, appended to the timeline; opens the pop-up.
    virtual TransTaskItem* addTask(const TransFileStateList& list) = 0;
    virtual void addHistory(int historyID) = 0;
    virtual bool isTransTask() const = 0;

protected:
    SharePane() = default;
    ~SharePane() = default;
    static void setExisting(SharePane* pane) { current_ = pane; }

private:
    static std::function<void()>& maker()
    {
        static std::function<void()> make;
        return make;
    }
    inline static SharePane* current_ = nullptr;
};
