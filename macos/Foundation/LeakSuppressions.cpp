// Compiled into every program that links Foundation when sanitizers are on: what the system
// libraries keep on purpose, which LeakSanitizer would report against whichever test ran.
//  - fontconfig keeps a few hundred bytes of its configuration unreachable after FcInit and
//    FcFontMatch (it does so in a two-line C program too).
//  - libxml2 keeps each thread's parser state (under 1 KB) in thread-specific data that its own
//    destructor frees as the thread ends. A queue's worker thread that ends while the process
//    exits can already be out of the leak check's sight and not yet through that destructor.
//  - OpenSSL does the same with the 904-byte error state of each thread that has pushed an
//    error (a refused or torn TLS connection). Its frames show only its allocator, so the line
//    names the library.
//  - x265, the HEVC encoder that makes the picture tests' HEIC fixtures, keeps two buffers
//    for good. Nothing but those fixtures encodes.
// The program's own definition wins over the sanitizer runtime's empty default; a program
// has one list only, so every line is here.

extern "C" __attribute__((weak, used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:xmlGetGlobalState\n"
           "leak:libcrypto.so\n"
           "leak:libx265.so\n";
}
