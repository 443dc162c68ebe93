#!/usr/bin/env bash
# The settings application as it ships: <build>/Corvane.app/Contents/Helpers/Corvane Settings.app,
# started against the launcher peer (the product's login item, answering with a demo home made
# of <build>/demo/Applications) under a session bus of its own and a scratch home. The picture
# tool (<build>/bin/corvane_settings_pictures, the same libraries acting as that bundle) presents
# the settings window, draws each pane and then the update window as PNG under <build>/run/,
# printing one line per picture, and quits. Builds nothing.
set -euo pipefail
build=${1:?usage: tools/run-settings.sh <build folder>}
build=$(cd "$build" && pwd)
settings="$build/Corvane.app/Contents/Helpers/Corvane Settings.app"
pictures="$build/bin/corvane_settings_pictures"
peer="$build/Corvane.app/Contents/Library/LoginItems/Corvane.app/Contents/MacOS/Corvane"
for f in "$settings/Contents/MacOS/Corvane Settings" "$pictures" "$peer"; do
  [ -x "$f" ] || { echo "missing $f: build first (./dev run builds everything)"; exit 1; }
done
# Distributed notifications need a session bus: the run gets one of its own. A bus daemon
# started by root says it could not raise its file limit (nothing is wrong, the limit it has is
# plenty): that line is kept out of the run's output, every other passes.
if [ -z "${CORVANE_RUN_SETTINGS_INNER:-}" ]; then
  exec env CORVANE_RUN_SETTINGS_INNER=1 dbus-run-session -- "$0" "$build" \
    2> >(grep -v --line-buffered 'Failed to set fd limit to [0-9]*: Operation not permitted' >&2)
fi
mkdir -p "$build/run"
echo "Corvane Settings: each pane and the update window into $build/run/"
home=$(mktemp -d)
trap 'kill "$peer_pid" 2>/dev/null || true; rm -rf "$home"' EXIT
HOME="$home" "$peer" --id gg.velk.corvane --log "$home/peer.log" --demo "$build/demo/Applications" &
peer_pid=$!
# The peer is ready once it has written its first line.
for _ in $(seq 50); do grep -q ready "$home/peer.log" 2>/dev/null && break; sleep 0.1; done
HOME="$home" timeout 120 "$pictures" "$settings" "$build/run" 2>/dev/null
