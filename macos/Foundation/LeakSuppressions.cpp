// Compiled into every program that links Foundation when sanitizers are on: what the system
// libraries keep on purpose, which LeakSanitizer would report against whichever test ran.
//  - fontconfig keeps a few hundred bytes of its configuration unreachable after FcInit and
//    FcFontMatch (it does so in a two-line C program too).
//  - libxml2 keeps each thread's parser state (under 1 KB) in thread-specific data that its own
//    destructor frees as the thread ends. A queue's worker thread that ends while the process
//    exits can already be out of the leak check's sight and not yet through that destructor.
// The program's own definition wins over the sanitizer runtime's empty default.

extern "C" __attribute__((weak, used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:xmlGetGlobalState\n";
}
