#!/bin/sh
# Runs Pandrel as a user would, in a fresh directory under demo-out/.
set -u
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
out="$top/demo-out/$(date +%Y%m%d-%H%M%S)-$$"
mkdir -p "$out"
cd "$out" || exit 1
"$top/$build/bin/Pandrel" 2>usage.txt
status=$?
cat usage.txt >&2
echo "demo: Pandrel ended with status $status (3 is the usage text); output in $out"
[ "$status" -eq 3 ]
