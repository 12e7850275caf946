// The frames' record of results still being made, for the screenshot automation.
#include "core/ui/explorer/maker.h"

namespace kestrin::ui::explorer {
namespace {

bool unfinished = false;  // main thread

}  // namespace

bool take_unfinished() { return std::exchange(unfinished, false); }

void note_unfinished() { unfinished = true; }

}  // namespace kestrin::ui::explorer
