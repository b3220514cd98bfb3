#pragma once

#include "common/Defaults.h"

namespace Ostrel {
namespace Defaults = ::Defaults;
}  // namespace Ostrel
