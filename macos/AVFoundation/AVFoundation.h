#pragma once
// Everything of the AVFoundation stand-in.

#include "AVFoundation/AssetImageGenerator.h"
#include "AVFoundation/Time.h"
#include "AVFoundation/URLAsset.h"
