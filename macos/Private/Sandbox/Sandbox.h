#pragma once
// The sandbox functions as the platform exports them, by their own names, for code that looks
// them up in the process.

#include <cstdint>

extern "C" {

// Confines the calling process with `profile`; `parameters` holds name/value pairs and ends with
// a null. 0 on success; -1 on failure with `*errorbuf` set to a text the caller frees with
// sandbox_free_error (or free). `flags` must be 0.
int sandbox_init_with_parameters(const char* profile, std::uint64_t flags, const char* const parameters[],
                                 char** errorbuf);
void sandbox_free_error(char* errorbuf);

}
