#pragma once
// Demo application bundles for the benchmarks: "Bench<i>.app" under a folder, each with an
// Info.plist naming it and its bundle identifier.

#include "Foundation/URL.h"
#include "Foundation/Value.h"

#include <filesystem>
#include <string>

namespace corvane::bench {

inline ns::URL makeDemoApp(const std::filesystem::path& root, int i)
{
    const auto app = root / ("Bench" + std::to_string(i) + ".app");
    std::filesystem::create_directories(app / "Contents" / "MacOS");
    ns::Value::Dictionary info;
    info["CFBundleIdentifier"] = ns::Value("gg.bench.app" + std::to_string(i));
    info["CFBundleName"] = ns::Value("Bench" + std::to_string(i));
    ns::plist::writeFile(ns::Value(info), (app / "Contents" / "Info.plist").string());
    return ns::URL::fileURL(app.string(), true);
}

} // namespace corvane::bench
