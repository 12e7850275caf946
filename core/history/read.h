#pragma once
// The history module's own reading pieces, shared by the whole-file load and the rewrite: how
// the file splits into lines, which bytes at the start of a line are damage, and the record
// reader without its error text.
#include "core/files/lines.h"
#include "core/history/record.h"

#include <cstddef>
#include <string_view>

namespace kestrin::history::detail {

// How the file splits into lines: at line feeds, a carriage return before the line feed dropped,
// a last line without a line feed included, nothing after a final line feed.
using files::for_each_line;

// How many bytes at the start of `line` are damage that hides an intact record: NUL bytes (what
// a crash can leave where a write had not landed) and a UTF-8 byte-order mark (which editors put
// before the first line), in any order. Readers skip them; writers keep them.
size_t damaged_start(std::string_view line);

// The strict record reader of record_from_str without its error text, for reading whole files:
// reads `text` into `out`, which must be a default record. False when the text is not a record;
// `out` then holds whatever was read before the fault.
bool read_record(std::string_view text, ShotRecord& out);

}  // namespace kestrin::history::detail
