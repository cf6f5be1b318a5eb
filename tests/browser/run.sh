#!/usr/bin/env bash
# Runs the gallery's browser tests: finds the browser, installs the test's
# npm packages on first use, then runs node's test runner.
#   run.sh ICONTOOL EXAMPLES_DIR WORK_DIR
# Exits 77 (skipped) when there is no browser or no node to drive it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if ! command -v node >/dev/null; then
    echo "SKIP: no node to drive a browser (scripts/setup.sh installs nodejs)"
    exit 77
fi
if ! node --input-type=module -e "import {findBrowser} from '$here/browser.mjs'; process.exit(findBrowser() ? 0 : 1)"; then
    echo "SKIP: no headless browser: install chromium-headless-shell (scripts/setup.sh) or set TESSEL_BROWSER"
    exit 77
fi
"$here/install.sh"
export GALLERY_ICONTOOL="$1" GALLERY_EXAMPLES="$2" GALLERY_WORK="$3"
exec node --test "$here/gallery.test.mjs"
