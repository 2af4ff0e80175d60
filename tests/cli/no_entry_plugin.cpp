// A shared library that is not a plug-in: it exports a function, but not
// GetFilterTable.
extern "C" __attribute__((visibility("default"))) int quenfel_test_not_a_filter(void) { return 0; }
