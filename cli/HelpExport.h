#pragma once

#include <string>

// The manual page and the bash completion, made from the same help texts and option tables that
// the program uses, so they cannot drift from it. The build writes both; cmake --install installs them.
namespace HelpExport {

std::string manPage();
std::string bashCompletion();
// The same for zsh and fish (CompletionExport.cpp).
std::string zshCompletion();
std::string fishCompletion();

}  // namespace HelpExport
