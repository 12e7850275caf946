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
    return "detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_odr_violation=1";
}

const char* __lsan_default_options() { return "suppressions=" KESTRIN_LSAN_SUPPRESSIONS ":print_suppressions=0"; }

const char* __ubsan_default_options() {
    // Undefined behaviour is an error like any other: report it with its stack and stop.
    return "print_stacktrace=1:halt_on_error=1";
}

}  // extern "C"
