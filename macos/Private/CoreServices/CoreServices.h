#pragma once
// The private LaunchServices calls, exported under their own names so the product can look
// them up at run time, as on the platform. Objects cross this boundary as property-list values;
// whatever a "Create" or "Copy" function returns belongs to the caller (adopt it with
// std::unique_ptr), and a null result means "no answer".

#include "Foundation/Value.h"

#include <cstdint>
#include <sys/types.h>

extern "C" {

// The default LaunchServices session.
inline constexpr std::int32_t kLSDefaultSessionID = -2;

// The application serial number of a process the workspace lists; null for any other process.
// The allocator is accepted and ignored, as the default one always is.
ns::Value* _LSASNCreateWithPid(const void* allocator, pid_t pid);

// A copy of the named information item of the application behind `asn`, in `session`; null
// when the session is not the default one, the serial number is not one of ours, the
// application is gone, or it has no such item.
ns::Value* _LSCopyApplicationInformationItem(std::int32_t session, const ns::Value* asn, const char* item);

} // extern "C"
