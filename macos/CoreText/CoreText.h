#pragma once
// Everything of the CoreText stand-in.

#include "CoreText/AttributedString.h"
#include "CoreText/Attributes.h"
#include "CoreText/Font.h"
#include "CoreText/Frame.h"
#include "CoreText/Framesetter.h"
#include "CoreText/Line.h"
#include "CoreText/Measure.h"
#include "CoreText/Range.h"
#include "CoreText/Run.h"
#include "CoreText/TypographicBounds.h"
