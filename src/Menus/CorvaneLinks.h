#pragma once
// The product's fixed external pages: the support mail, the community chat, the changelog, the
// privacy policy, the maker's home and social profile. Each URL is built on first use and
// kept for the life of the process. Main thread only.

#include "Foundation/URL.h"

namespace corvane::CorvaneLinks {

inline constexpr const char* supportAddress = "support@velk.gg";

const ns::URL& mail();
const ns::URL& community();
const ns::URL& releaseNotes();
const ns::URL& privacy();
const ns::URL& maker();
const ns::URL& social();

} // namespace corvane::CorvaneLinks
