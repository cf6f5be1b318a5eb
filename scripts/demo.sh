#!/usr/bin/env bash
# The main job on the bundled examples.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/build.sh" "$here/build"
"$here/build/tools/module_info"
