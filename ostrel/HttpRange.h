#pragma once

#include "common/HttpRange.h"

// The engine's names for the shared range parsers.
namespace Ostrel {

using HttpRange::ByteRange;
using HttpRange::formatByteRange;
using HttpRange::formatContentRange;
using HttpRange::parseByteRange;
using HttpRange::parseContentRangeStart;
using HttpRange::parseDecimal;
using HttpRange::parseRangeStart;

}  // namespace Ostrel
