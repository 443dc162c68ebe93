// A Security library that lacks the keychain switch, placed where $PRIV_LIBRARY_DIR can point at
// it, so a process can be shown to refuse when that one function is missing.

#include <cstdint>

extern "C" std::int32_t SecStaticCodeCreateWithPath(const char*, std::uint32_t, void** code) {
    if (code) *code = nullptr;
    return -67068;
}

extern "C" std::int32_t SecStaticCodeCheckValidity(void*, std::uint32_t, const void*) { return -67062; }
