#pragma once
// Everything of the Carbon stand-in.

#include "Carbon/CarbonEvents.h"
#include "Carbon/EventManager.h"
#include "Carbon/KeyLayout.h"
#include "Carbon/TextInputSources.h"
