#!/bin/bash
# Installs everything the build and the tests need on Debian 12 (run as root); the list is
# tools/packages.txt.
# usage: tools/install-deps.sh [demo]   (demo: only what building and playing the demo needs)
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
# shellcheck source=tools/packages.sh
. "$(dirname "$0")/packages.sh"
APT="apt-get -o DPkg::Lock::Timeout=600 -y -q"
mapfile -t missing < <(vev_missing_packages "${1:-}")
if [ ${#missing[@]} -gt 0 ]; then
  $APT update
  # With recommends, as the machines the suites were measured on have them.
  $APT install "${missing[@]}"
fi
