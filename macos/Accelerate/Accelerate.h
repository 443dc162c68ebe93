#pragma once
// Everything of the Accelerate stand-in (vImage only).

#include "Accelerate/Buffer.h"
#include "Accelerate/Conversion.h"
