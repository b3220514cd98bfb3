#pragma once

#include <functional>

#include <QString>

// How work without a window of its own puts a question to the user. The screens install the way
// (their message box) at start-up, so core/ never includes a screen. Without one nothing is shown
// and the answer is No.
class AskUser {
public:
    enum Buttons { YesNo = 0, CloseOnly = 1 };
    // 1 for Yes or Close, 0 for No (or no answer), as the message box answers.
    using Asker = std::function<int(const QString& text, Buttons buttons)>;

    static void setAsker(Asker asker);
    static int ask(const QString& text, Buttons buttons);
};
