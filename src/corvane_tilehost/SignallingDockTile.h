#pragma once
// A slot's dock tile, switched in place to a subclass of NSDockTile whose display schedules a
// render of the slot instead of drawing: the plug-in keeps calling display() on the tile it was
// given, from any thread, and the host turns that into one render per main-loop pass.

#include <cstdint>

namespace ns { class DockTile; }

namespace corvane::SignallingDockTile {

// Switches the tile's class, replaces its display and attaches the slot number to it.
void adopt(ns::DockTile& tile, std::uint32_t slot);
// Undoes adopt: the tile answers as a plain NSDockTile again, carries no slot number, and its
// display does what the plain one does.
void release(ns::DockTile& tile);

} // namespace corvane::SignallingDockTile
