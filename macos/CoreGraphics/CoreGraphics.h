#pragma once
// Everything of the CoreGraphics stand-in.

#include "CoreGraphics/AffineTransform.h"
#include "CoreGraphics/BitmapInfo.h"
#include "CoreGraphics/Color.h"
#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/DataProvider.h"
#include "CoreGraphics/Gradient.h"
#include "CoreGraphics/Image.h"
#include "CoreGraphics/Path.h"
#include "CoreGraphics/Point.h"
#include "CoreGraphics/Rect.h"
#include "CoreGraphics/Size.h"
#include "CoreGraphics/WindowServer.h"
