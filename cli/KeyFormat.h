#pragma once

#include <string>

// Checks the form of a typed key before it goes to the service, where a malformed key would only
// count as an unknown one (and towards the service's limit on unknown-key lookups).
namespace KeyFormat {

// The key without blanks and dashes, or empty when `typed` is no key. A key is six digits; a partner
// link key is a letter and seven digits. Blanks or dashes may separate groups of digits.
std::string normalize(const std::string& typed);

// The line for a usage error about `typed`.
std::string problem(const std::string& typed);

}  // namespace KeyFormat
