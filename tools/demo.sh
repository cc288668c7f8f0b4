#!/bin/sh
# Generates a sample night, then runs Pandrel on its list as a user would, in a
# fresh directory under /tmp.
#
#   tools/demo.sh [BUILD]    BUILD: the build directory, absolute or relative
#                            to the source tree (build)
set -u
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
case $build in
    /*) bin=$build/bin ;;
    *) bin=$top/$build/bin ;;
esac
for p in gennight Pandrel; do
    if [ ! -x "$bin/$p" ]; then
        echo "demo: $bin/$p not built; run make demo" >&2
        exit 1
    fi
done

# A list line holds at most 126 characters, and its paths are absolute: under
# the clone they would grow with the clone's own path, here they stay short.
# No dot before the random letters: CFITSIO reads a ".Z" in a path as the
# compress format.
out=$(mktemp -d /tmp/pandrel-demo-XXXXXX) || exit 1
cd "$out" || exit 1

"$bin/gennight" -seed 1 raw || exit 1

# Pandrel takes input names of at most 63 characters: the list by its
# relative name. Its paths inside are absolute.
"$bin/Pandrel" -info Pandrel.info raw/night.list >stdout.txt 2>stderr.txt
status=$?
cat stdout.txt
cat stderr.txt >&2

echo "demo: Pandrel ended with status $status"
echo "demo: header-info file $out/Pandrel.info, exposures by kind:"
awk '{ print ($3 == "cal" ? $2 : $3) }' Pandrel.info 2>/dev/null | sort | uniq -c |
    awk '{ printf "demo:   %-4s %3d\n", $2, $1 }'

nscr=$(ls -d */reduce_*_*.cpl 2>/dev/null | wc -l)
nobj=$(ls -d */Makefile 2>/dev/null | wc -l)
echo "demo: reduction scripts for $nscr science exposures in $nobj object directories"
echo "demo: output in $out (raw frames in $out/raw)"

# A run ends with status 1 also when it succeeds; only a fatal error fails.
[ "$status" -eq 1 ] && ! grep -q "FATAL ERROR" stderr.txt
