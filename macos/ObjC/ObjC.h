#pragma once
// The object runtime stand-in: classes, objects, methods, key-value coding, delayed performs.

#include "Class.h"
#include "EncodedValue.h"
#include "Key.h"
#include "Method.h"
#include "Object.h"
#include "Perform.h"
#include "Runtime.h"
#include "TypeEncoding.h"
