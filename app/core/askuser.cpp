/*
 * Keeps one process-wide asker in a function-local static; ask() forwards to it, or answers 0 when
 * none is installed.
 */
#include "core/askuser.h"

namespace {
AskUser::Asker& asker()
{
    static AskUser::Asker function;
    return function;
}
}  // namespace

void AskUser::setAsker(Asker function) { asker() = std::move(function); }

int AskUser::ask(const QString& text, Buttons buttons) { return asker() ? asker()(text, buttons) : 0; }
