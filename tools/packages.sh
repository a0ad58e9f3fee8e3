# Sourced by the scripts that install or check packages: reads tools/packages.txt.
# vev_packages [demo]: the package names, one a line (demo: only those the demo needs).
vev_packages() {
  local list
  list="$(dirname "${BASH_SOURCE[0]}")/packages.txt"
  if [ "${1:-}" = demo ]; then
    awk '!/^#/ && $2 == "demo" { print $1 }' "$list"
  else
    awk '!/^#/ && NF { print $1 }' "$list"
  fi
}

# vev_missing_packages [demo]: those of them not installed.
vev_missing_packages() {
  local p
  for p in $(vev_packages "$@"); do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}
