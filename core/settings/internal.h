#pragma once
// Pieces shared by the settings module's own files; not for other modules.
#include <string_view>

#include "core/json/json.h"

namespace kestrin::settings::detail {

// The form kept in an `extra` map: objects with their members sorted by key (a repeated key
// keeps its last value), numbers in their shortest form. Two values equal as JSON compare equal
// after this, and writing gives the same bytes every time.
json::Value normalize(const json::Value& v);

}  // namespace kestrin::settings::detail
