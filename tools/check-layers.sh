#!/bin/bash
# Fails (listing file:line) on any #include under src/ or apps/ that points up the layer order;
# the rules are in tools/check_layers.py and docs/architecture.md.
set -euo pipefail
exec python3 "$(dirname "$0")/check_layers.py" "$(cd "$(dirname "$0")/.." && pwd)"
