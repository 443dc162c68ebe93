#!/usr/bin/env bash
# The launcher's page as a user sees it. The launcher peer (the product's login item) runs with
# the demo home (<build>/demo/Applications) under a session bus of its own and a scratch home;
# the picture tool (<build>/bin/corvane_launcher_pictures) asks it for every page of that home,
# composes the launcher's own views full size over the demo home's desktop picture
# (<build>/demo/Desktop.png) and writes launcher-page.png and, turned by the page dots,
# launcher-page-2.png under <build>/run/ (or the folder given second), one line each. Builds
# nothing. CORVANE_PICTURES_TIMEOUT (60 s) bounds the tool: sanitized builds draw far slower.
set -euo pipefail
build=${1:?usage: tools/run-launcher.sh <build folder> [<pictures folder>]}
build=$(cd "$build" && pwd)
out=${2:-$build/run}
mkdir -p "$out"
out=$(cd "$out" && pwd)
pictures="$build/bin/corvane_launcher_pictures"
peer="$build/Corvane.app/Contents/Library/LoginItems/Corvane.app/Contents/MacOS/Corvane"
for f in "$pictures" "$peer"; do
  [ -x "$f" ] || { echo "missing $f: build first (./dev run builds everything)"; exit 1; }
done
[ -f "$build/demo/Desktop.png" ] || { echo "missing $build/demo/Desktop.png: build first (./dev run builds everything)"; exit 1; }
# Distributed notifications need a session bus: the run gets one of its own. A bus daemon
# started by root says it could not raise its file limit (nothing is wrong, the limit it has is
# plenty): that line is kept out of the run's output, every other passes.
if [ -z "${CORVANE_RUN_LAUNCHER_INNER:-}" ]; then
  exec env CORVANE_RUN_LAUNCHER_INNER=1 dbus-run-session -- "$0" "$build" "$out" \
    2> >(grep -v --line-buffered 'Failed to set fd limit to [0-9]*: Operation not permitted' >&2)
fi
rm -f "$out/launcher-page.png" "$out/launcher-page-2.png"
echo "Corvane launcher: the demo home's pages, full size, into $out/"
home=$(mktemp -d)
peer_pid=''
trap 'if [ -n "$peer_pid" ]; then kill "$peer_pid" 2>/dev/null || true; fi; rm -rf "$home"' EXIT
HOME="$home" "$peer" --id gg.velk.corvane --log "$home/peer.log" --demo "$build/demo/Applications" &
peer_pid=$!
# The peer is ready once it has written its first line.
for _ in $(seq 50); do grep -q ready "$home/peer.log" 2>/dev/null && break; sleep 0.1; done
HOME="$home" timeout "${CORVANE_PICTURES_TIMEOUT:-60}" "$pictures" --id gg.velk.corvane "$build/demo/Desktop.png" "$out" 2>"$home/pictures.err" || {
  status=$?
  echo "the launcher pictures failed (status $status):"
  tail -n 20 "$home/pictures.err"
  exit 1
}
