#!/usr/bin/env bash
# Installs the browser tests' npm packages from the lock file, once.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [ -f "$here/node_modules/puppeteer-core/package.json" ]; then exit 0; fi
cd "$here" && npm ci --no-audit --no-fund --loglevel=error
