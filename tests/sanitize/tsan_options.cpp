// ThreadSanitizer's default options for every program of the thread-check build (scripts/tsan):
// test binaries and the program the app tests start. Built in, so a test binary run by hand
// behaves as under ctest; options in TSAN_OPTIONS still add to them.
//
// The suppressions in tsan.supp beside this file name uninstrumented system libraries only
// (D-Bus, cairo, the graphics driver …), each as narrowly as it can; never our own code.

extern "C" const char* __tsan_default_options() {
    // Every report fails the program at its end (exit code 66), after all reports are written;
    // a deadlock report shows both stacks.
    return "suppressions=" KESTRIN_TSAN_SUPPRESSIONS ":second_deadlock_stack=1:print_suppressions=0";
}
