#!/bin/bash
# Fails (listing them) on any function over 100 lines or file over 700 lines under src/ and apps/;
# the rules are in tools/check_sizes.py.
set -euo pipefail
exec python3 "$(dirname "$0")/check_sizes.py" "$(cd "$(dirname "$0")/.." && pwd)"
