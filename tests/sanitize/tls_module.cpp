// A library loaded at run time with a thread-local variable: each thread's block of it is
// allocated on the heap when the thread first uses it, as the graphics driver's LLVM does.
thread_local long tls_block[2];

extern "C" long* tls_block_address() { return tls_block; }
