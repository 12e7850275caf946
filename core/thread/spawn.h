#pragma once
// Worker threads: thread::spawn_or_abort and thread::try_spawn, in thread.h.
#include "core/thread/thread.h"
