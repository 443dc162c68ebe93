#pragma once
// Everything of the ImageIO stand-in.

#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageProperties.h"
#include "ImageIO/ImageSource.h"
