// The sanitizers' default options for every program of the test build (test binaries, the
// program the app tests start, benchmarks built there). Built in, so a test binary run by hand
// behaves as under ctest; options in ASAN_OPTIONS, LSAN_OPTIONS or UBSAN_OPTIONS still add to them.
//
// The leak check reads its suppressions from lsan.supp beside this file: leaks of system libraries
// only (graphics driver, X11, fonts, D-Bus), each as narrow as it can be; never our own code.

extern "C" {

// Libraries loaded at run time (the graphics driver, the X extensions GLFW opens) stay loaded to
// the very end: a library unloaded before the leak check leaves its leaks without a name, where no
// suppression can find them.
int dlclose(void*) { return 0; }

const char* __asan_default_options() {
    // Every error ends the program with a report; leaks are checked at exit.
    //
    // intercept_tls_get_addr=0: this libasan finds the extent of a thread's dynamic TLS block by
    // guessing at the 16 bytes before it when the block starts 16 bytes past a page boundary; with
    // its own allocator there that is a chunk header, so the leak check is handed a bogus range
    // (the allocation's stack id as its start) and its tracer dies scanning it. The graphics
    // driver's libLLVM keeps such blocks, on the main thread too. Without the interception the
    // blocks are still found and scanned as heap memory reachable from each thread's vector of
    // TLS blocks, so the leak check sees what they hold all the same.
    return "detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_odr_violation=1:"
           "intercept_tls_get_addr=0";
}

const char* __lsan_default_options() { return "suppressions=" KESTRIN_LSAN_SUPPRESSIONS ":print_suppressions=0"; }

const char* __ubsan_default_options() {
    // Undefined behaviour is an error like any other: report it with its stack and stop.
    return "print_stacktrace=1:halt_on_error=1";
}

}  // extern "C"
