#!/usr/bin/env bash
# One update cycle of the built product as a user sees it. <build>/Corvane.app is copied into a
# scratch Applications folder (the installed product); the feed peer (<build>/bin/corvane_feed_peer)
# makes its next build, signs it with a key pair of its own, serves it over loopback HTTPS and
# writes the feed's address and public key into the installed copy; the launcher peer runs from
# the copy as its login item. The picture tool then opens the copy's settings application
# (trusting the feed's test authority, as only this tool does), presses the About pane's
# "Check for Updates…", then the update window's buttons, and writes each step as
# update-<n>-<step>.png under <build>/run/ (or the folder given second), one line each, ending with the copy's new build and
# the launcher running again under a new process. Builds nothing; everything lives under a
# scratch folder, removed on exit with every process the run started.
set -euo pipefail
build=${1:?usage: tools/run-update.sh <build folder> [<pictures folder>]}
build=$(cd "$build" && pwd)
out=${2:-$build/run}
mkdir -p "$out"
out=$(cd "$out" && pwd)
product="$build/Corvane.app"
pictures="$build/bin/corvane_settings_pictures"
feed="$build/bin/corvane_feed_peer"
for f in "$product/Contents/Helpers/Corvane Settings.app/Contents/MacOS/Corvane Settings" \
         "$product/Contents/Library/LoginItems/Corvane.app/Contents/MacOS/Corvane" "$pictures" "$feed"; do
  [ -x "$f" ] || { echo "missing $f: build first (./dev run builds everything)"; exit 1; }
done
# Distributed notifications need a session bus: the run gets one of its own. A bus daemon
# started by root says it could not raise its file limit (nothing is wrong, the limit it has is
# plenty): that line is kept out of the run's output, every other passes.
if [ -z "${CORVANE_RUN_UPDATE_INNER:-}" ]; then
  exec env CORVANE_RUN_UPDATE_INNER=1 dbus-run-session -- "$0" "$build" "$out" \
    2> >(grep -v --line-buffered 'Failed to set fd limit to [0-9]*: Operation not permitted' >&2)
fi
rm -f "$out"/update-[0-9]-*.png
echo "Corvane update: one update cycle of the installed product into $out/"
scratch=$(mktemp -d)
home="$scratch/home"
installed="$scratch/Applications/Corvane.app"
launcher="$installed/Contents/Library/LoginItems/Corvane.app/Contents/MacOS/Corvane"
feed_pid='' peer_pid='' relaunched_pid=''
# Every process running a program from the scratch folder is one this run started (the
# launcher the settings application started again among them, even when the run failed before
# naming it).
scratch_pids() {
  local exe
  for exe in /proc/[0-9]*/exe; do
    case "$(readlink "$exe" 2>/dev/null)" in "$scratch"/*) exe=${exe#/proc/}; echo "${exe%/exe}" ;; esac
  done
}
cleanup() {
  for pid in $relaunched_pid $peer_pid $feed_pid $(scratch_pids); do kill "$pid" 2>/dev/null || true; done
  for pid in $peer_pid $feed_pid; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$home" "$scratch/Applications" "$scratch/feed"
cp -a "$product" "$installed"

# The feed is ready once it has said so (and written the address and key into the copy).
HOME="$home" "$feed" "$installed" "$scratch/feed" > "$scratch/feed.log" &
feed_pid=$!
for _ in $(seq 300); do grep -q '^ready' "$scratch/feed.log" 2>/dev/null && break; sleep 0.1; done
grep -q '^ready' "$scratch/feed.log" || { echo "the feed peer did not start"; exit 1; }
echo "feed: $(sed -n 's/^ready //p' "$scratch/feed.log")"

HOME="$home" "$launcher" --id gg.velk.corvane --log "$home/peer.log" --demo "$build/demo/Applications" &
peer_pid=$!
for _ in $(seq 50); do grep -q ready "$home/peer.log" 2>/dev/null && break; sleep 0.1; done

# The tool's lines go to a file that is shown as it grows: the launcher it starts again inherits
# its output and outlives it, so a pipe would never end. The file is made first: the background
# job opens it only when it runs, and tail gives up on a file that is not there yet.
: >"$scratch/run.log"
HOME="$home" timeout 90 "$pictures" --update "$scratch/feed/ca.pem" \
  "$installed/Contents/Helpers/Corvane Settings.app" "$out" >"$scratch/run.log" 2>"$scratch/settings.err" &
tool_pid=$!
tail -n +1 -f -s 0.2 --pid="$tool_pid" "$scratch/run.log"
status=0
wait "$tool_pid" || status=$?
# The relaunched launcher is ended with the rest.
relaunched_pid=$(sed -n 's/^relaunched: .*pid \([0-9]*\) .*/\1/p' "$scratch/run.log")
if [ "$status" -ne 0 ]; then
  echo "the update run failed (status $status); the settings application said:"
  tail -n 20 "$scratch/settings.err"
  exit 1
fi
# From the outside: the installed copy is the feed's build now.
offered=$(sed -n 's/^ready .*(build \([0-9]*\),.*/\1/p' "$scratch/feed.log")
build_now=$(grep -A1 '<key>CFBundleVersion</key>' "$installed/Contents/Info.plist" | sed -n 's/.*<string>\(.*\)<\/string>.*/\1/p')
echo "checked: $installed/Contents/Info.plist says build $build_now"
[ -n "$offered" ] && [ "$build_now" = "$offered" ] || { echo "the installed product is not the feed's build $offered"; exit 1; }
