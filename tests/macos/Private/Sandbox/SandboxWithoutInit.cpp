// A sandbox library without its one function, placed where $LD_LIBRARY_PATH can put it ahead of
// the real one, so a program that carries the sandbox can be shown to refuse without it.

extern "C" void sandbox_free_error(char*) {}
