#pragma once
// Extra mode's limits: the sandbox profile the host applies to itself before reading any
// command, and the code-signature checks of plug-ins.

#include <string>

namespace corvane {

// The one sandbox profile the host applies to itself, with the parameter HOME.
const char* confinementProfile();

// All or nothing: false when any piece (the sandbox function, the home folder, the security
// library or its keychain switch) is missing or refuses.
bool confineProcess();

// The code at the extra path, then the plug-in; false when either is not validly signed.
bool checkSignatures(const std::string& extraPath, const std::string& plugInPath);

} // namespace corvane
