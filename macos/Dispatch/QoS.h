#pragma once
// Quality of service of a queue. Recorded only: Linux threads here all run at one priority.

namespace dispatch {

enum class QoS { background, utility, default_, userInitiated, userInteractive };

} // namespace dispatch
