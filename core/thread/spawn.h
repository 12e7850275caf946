#pragma once
// Worker threads the program cannot do without: thread::spawn_or_abort, in thread.h.
#include "core/thread/thread.h"
