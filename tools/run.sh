#!/usr/bin/env bash
# What `./dev run` shows: the tile host streaming a live clock tile, then the Dock-menu plug-in
# in the Dock peer. It starts <build>/bin/corvane_tilehost, loads the clock plug-in, configures
# it at scale 2 and writes every frame it receives as a PNG under <build>/run/, printing one
# line per frame; then tools/run-dockmenu.sh draws the plug-in's tile and lists its menu there;
# then tools/run-settings.sh starts the settings application against the launcher peer and
# writes each pane and the update window there; then tools/run-launcher.sh draws the launcher's
# page full size from the peer's demo home, and its second page, there; then tools/run-update.sh
# runs one update cycle of a copy of the product against a loopback feed and writes each step there.
# Builds nothing: ./dev has built everything already.
set -euo pipefail
build=${1:?usage: tools/run.sh <build folder>}
frames=${CORVANE_RUN_FRAMES:-5}
for f in "$build/bin/corvane_tilehost" "$build/bin/tilehost_watch" "$build/plugins/ClockTile.docktileplugin"; do
  [ -e "$f" ] || { echo "missing $f: build first (./dev run builds everything)"; exit 1; }
done
mkdir -p "$build/run"
echo "Corvane tile host: a live clock tile, $frames frames into $build/run/"
"$build/bin/tilehost_watch" "$build/bin/corvane_tilehost" "$build/plugins/ClockTile.docktileplugin" \
  "$build/run" "$frames" 2
"$(dirname "$0")/run-dockmenu.sh" "$build"
"$(dirname "$0")/run-settings.sh" "$build"
"$(dirname "$0")/run-launcher.sh" "$build"
"$(dirname "$0")/run-update.sh" "$build"
