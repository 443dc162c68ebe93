// The executable of the test bundles: a shared object with one symbol to find.
extern "C" __attribute__((visibility("default"))) int corvane_test_plugin_answer() { return 42; }
