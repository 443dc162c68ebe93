#pragma once
// The IOKit stand-in: the registry with its notices, system power and power sources.

#include "IOKit/Power.h"
#include "IOKit/Registry.h"
