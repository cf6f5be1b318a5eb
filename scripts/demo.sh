#!/usr/bin/env bash
# The main job on the bundled examples: build, show what the example icons
# hold, and export an image of each as an ordinary PNG file.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/build.sh" "$here/build"
tool="$here/build/bin/icontool"
examples="$here/build/examples"
exported="$here/build/exported"
mkdir -p "$exported"

"$tool" info "$examples/Tool" "$examples/Project" "$examples/Drawer.info" "$examples/TwoImage"
echo
"$tool" info --json "$examples/Project"
"$tool" export "$examples/Tool" -o "$exported/Tool.png"
"$tool" export "$examples/TwoImage" --image selected -o "$exported/TwoImage-selected.png"
"$tool" export "$examples/Drawer" --planar -o "$exported/Drawer-planar.png"
echo
echo "exported: $exported/Tool.png $exported/TwoImage-selected.png $exported/Drawer-planar.png"
