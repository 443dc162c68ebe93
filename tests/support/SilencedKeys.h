#pragma once
// The keys a layer's actions dictionary maps to no action: the properties whose changes never
// animate implicitly.

#include "QuartzCore/Layer.h"

#include <set>
#include <string>

namespace corvane::test {

inline std::set<std::string> silencedKeys(const ca::Layer& layer)
{
    std::set<std::string> keys;
    for (const auto& [key, action] : layer.actions())
        if (!action)
            keys.insert(key);
    return keys;
}

} // namespace corvane::test
