#include "Cells/CellNames.h"

namespace corvane {

CellNames::CellNames() : queue(queueLabel, dispatch::QoS::userInitiated) {}

} // namespace corvane
