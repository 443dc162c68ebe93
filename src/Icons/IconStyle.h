#pragma once
// An icon style object of the icon services (an icon appearance configuration) wrapped as a
// value, so it can travel with a drawing job to a background queue. Absent means the services'
// default look.

#include "ObjC/Object.h"

#include <memory>

namespace corvane {

struct IconStyle {
    std::shared_ptr<objc::Object> value;
    friend bool operator==(const IconStyle&, const IconStyle&) = default; // by identity
};

} // namespace corvane
