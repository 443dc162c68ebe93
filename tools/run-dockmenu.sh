#!/usr/bin/env bash
# The Dock-menu plug-in in the Dock peer: makes a small home under <build>/run/dockmenu-home
# (a few of the demo app bundles of <build>/demo/Applications, a DockMenu.plist with apps and a
# folder, a DockIcon.plist), loads
# <build>/Corvane.app/Contents/PlugIns/CorvaneDockMenu.docktileplugin in <build>/bin/DockPeer,
# hands it a tile, writes the drawn tile to <build>/run/dockmenu-tile.png and the menu's items,
# as the Dock flattens them, to <build>/run/dockmenu-menu.txt. Builds nothing.
set -euo pipefail
build=${1:?usage: tools/run-dockmenu.sh <build folder>}
build=$(cd "$build" && pwd)
peer="$build/bin/DockPeer"
plugin="$build/Corvane.app/Contents/PlugIns/CorvaneDockMenu.docktileplugin"
for f in "$peer" "$plugin/Contents/MacOS/CorvaneDockMenu" "$build/demo/Applications/Notes.app"; do
  [ -e "$f" ] || { echo "missing $f: build first (./dev run builds everything)"; exit 1; }
done
home="$build/run/dockmenu-home"
rm -rf "$home"
support="$home/Library/Application Support/gg.velk.corvane"
mkdir -p "$support" "$home/Applications"
for app in Calculator Notes Terminal Preview; do
  cp -R "$build/demo/Applications/$app.app" "$home/Applications/"
done
entry() { printf '<dict><key>id</key><string>gg.velk.demo.%s</string><key>name</key><string>%s</string><key>path</key><string>%s</string></dict>' "$1" "$1" "$home/Applications/$1.app"; }
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<plist version="1.0"><array>'
  entry Terminal; entry Calculator
  echo "<dict><key>name</key><string>Writing</string><key>apps</key><array>$(entry Preview)$(entry Notes)</array></dict>"
  echo '</array></plist>'
} > "$support/DockMenu.plist"
cat > "$support/DockIcon.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>style</key><string>corvane</string><key>dark</key><true/></dict></plist>
PLIST
mkdir -p "$build/run"
# The plug-in listens for the launcher's notifications: the Dock gets a session bus of its own,
# whose one harmless complaint as root (it cannot raise its file limit) stays out of the output.
answers=$(printf 'load %s\ntile\npng %s\nmenu\nquit\n' "$plugin" "$build/run/dockmenu-tile.png" |
  HOME="$home" dbus-run-session -- "$peer" \
    2> >(grep -v --line-buffered 'Failed to set fd limit to [0-9]*: Operation not permitted' >&2))
echo "$answers" | sed -n '/^menu /,/^ok$/p' | grep -v '^ok$' > "$build/run/dockmenu-menu.txt"
echo "Corvane Dock menu: $(echo "$answers" | grep '^tile ' | head -1), tile picture in $build/run/dockmenu-tile.png"
cat "$build/run/dockmenu-menu.txt"
