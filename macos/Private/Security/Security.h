#pragma once
// The Security functions as the platform exports them, by their own names, for code that looks
// them up in a library opened by its platform path. Paths stand where the platform takes URLs.

#include <cstdint>

extern "C" {

using OSStatus = std::int32_t;
using SecStaticCodeRef = void*;

// Status codes the checks answer.
constexpr OSStatus errSecSuccess = 0;
constexpr OSStatus errSecParam = -50;
constexpr OSStatus errSecCSUnsigned = -67062;
constexpr OSStatus errSecCSSignatureFailed = -67061;
constexpr OSStatus errSecCSBadResource = -67054;
constexpr OSStatus errSecCSStaticCodeNotFound = -67068;

// A static code object for the file or bundle at `path`; release it with CFRelease.
OSStatus SecStaticCodeCreateWithPath(const char* path, std::uint32_t flags, SecStaticCodeRef* staticCode);
// 0 when the code is validly signed; `requirement` must be null (no requirement is modelled).
OSStatus SecStaticCodeCheckValidity(SecStaticCodeRef staticCode, std::uint32_t flags, const void* requirement);
OSStatus SecKeychainSetUserInteractionAllowed(unsigned char state);
OSStatus SecKeychainGetUserInteractionAllowed(unsigned char* state);
void CFRelease(const void* object);

}
