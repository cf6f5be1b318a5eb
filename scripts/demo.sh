#!/usr/bin/env bash
# The main job on the bundled examples: build the tool, the module and the
# example icons (nothing else), show what the example icons hold, and export
# images of them as ordinary PNG files.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/build.sh" "$here/build" --target icontool tessel example_icons
tool="$here/build/bin/icontool"
examples="$here/build/examples"
exported="$here/build/exported"
mkdir -p "$exported"

echo "== icontool info: what four example icons hold (attributes, images, kept chunks)"
"$tool" info "$examples/Tool" "$examples/Project" "$examples/Drawer.info" "$examples/TwoImage"
echo
echo "== icontool info --json: the same for one icon, as one JSON line"
"$tool" info --json "$examples/Project"
"$tool" export "$examples/Tool" -o "$exported/Tool.png"
"$tool" export "$examples/TwoImage" --image selected -o "$exported/TwoImage-selected.png"
"$tool" export "$examples/Drawer" --planar -o "$exported/Drawer-planar.png"
echo
echo "== icontool export: the normal, the selected and the four-pen planar image as PNG files"
echo "exported: $exported/Tool.png $exported/TwoImage-selected.png $exported/Drawer-planar.png"
