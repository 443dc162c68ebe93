// Compiled into every program that links CoreText when sanitizers are on. fontconfig keeps
// a few hundred bytes of its configuration unreachable after FcInit and FcFontMatch (it does
// so in a two-line C program too); LeakSanitizer would fail every text test for it.
// The program's own definition wins over the sanitizer runtime's empty default.

extern "C" __attribute__((weak, used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
