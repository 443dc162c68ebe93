#pragma once
// Test controls of the icon services stand-in. The product reaches the services by name only
// ("ISIconFactory", "ISImageDescriptor"); tests that link the library switch pieces away here.

#include <string>

namespace iconservices {

inline constexpr const char* platformPath = "/System/Library/PrivateFrameworks/IconServices.framework/IconServices";
inline constexpr const char* unsupportedDecoration = "icon-decoration.system.unsupported";

struct Switches {
    bool backgroundSettable = true; // descriptors answer setBackground:
    bool squareOutput = true;       // false: pictures are a quarter shorter than wide
    bool tintColor = true;          // tinted descriptors carry a tint colour
    float contentHeadroom = 1;      // carried by every picture
    bool tileShadowsKept = true;    // false: every generic icon blurs its own tile shadow
};

void setSwitches(const Switches& switches);
Switches switches();

// Icons of this bundle (its path as given, symbolic links resolved) carry the unsupported decoration.
void setUnsupported(const std::string& bundlePath, bool unsupported);

// How many pictures have been drawn since the library loaded (tests count redraws).
long picturesDrawn();

void resetForTesting();

} // namespace iconservices
