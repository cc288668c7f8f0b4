#!/bin/sh
# Generates a sample night, then runs Pandrel on its list as a user would, in a
# fresh directory under demo-out/.
set -u
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/$build/bin"
out="$top/demo-out/$(date +%Y%m%d-%H%M%S)-$$"
mkdir -p "$out"
cd "$out" || exit 1

"$bin/gennight" -seed 1 raw || exit 1

# Pandrel takes input names of at most 63 characters: the list by its
# relative name. Its paths inside are absolute.
"$bin/Pandrel" -info Pandrel.info raw/night.list >stdout.txt 2>stderr.txt
status=$?
cat stdout.txt
cat stderr.txt >&2

echo "demo: Pandrel ended with status $status; output in $out"
echo "demo: header-info file $out/Pandrel.info, exposures by kind:"
awk '{ print ($3 == "cal" ? $2 : $3) }' Pandrel.info 2>/dev/null | sort | uniq -c |
    awk '{ printf "demo:   %-4s %3d\n", $2, $1 }'

nscr=$(ls -d */reduce_*_*.cpl 2>/dev/null | wc -l)
nobj=$(ls -d */Makefile 2>/dev/null | wc -l)
echo "demo: reduction scripts for $nscr science exposures in $nobj object directories"

# A run ends with status 1 also when it succeeds; only a fatal error fails.
[ "$status" -eq 1 ] && ! grep -q "FATAL ERROR" stderr.txt
