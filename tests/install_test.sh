#!/bin/sh
# What an install puts in place: the four programs and their man pages, no
# more, and a man page that names every option its program's usage text lists.
#   install_test.sh CMAKE BUILDDIR SOURCEDIR
set -u
cmake=$1 build=$2 src=$3
dest=$(mktemp -d /tmp/uvesinstall-XXXXXX) || exit 1
trap 'rm -rf "$dest"' EXIT
fail=0

"$cmake" --install "$build" --prefix "$dest" >/dev/null || { echo "install failed"; exit 1; }
got=$(cd "$dest" && find . -type f -o -type l | sort)
want="./bin/Pandrel
./bin/Vexolan
./bin/header_append
./bin/model_offsets
./share/man/man1/Pandrel.1
./share/man/man1/Vexolan.1
./share/man/man1/header_append.1
./share/man/man1/model_offsets.1"
if [ "$got" != "$want" ]; then
    printf 'installed:\n%s\nexpected:\n%s\n' "$got" "$want"
    fail=1
fi

for p in Pandrel Vexolan header_append model_offsets; do
    "$dest/bin/$p" -h 2>"$dest/usage"
    status=$?
    [ "$status" -eq 3 ] || { echo "$p -h: status $status"; fail=1; }
    # Option words of the usage text: "  -bias = 5", "  -info [opt. FILE]", "  -h, -help".
    for o in $(awk '/^ +-[a-z]/ { sub(",", "", $1); print $1; if ($2 ~ /^-[a-z]/) print $2 }' "$dest/usage"); do
        grep -q -- "\\\\$o\\b" "$src/man/$p.1" || { echo "man/$p.1 does not name $o"; fail=1; }
    done
    [ "$(grep -c '^ *-[a-z]' "$dest/usage")" -gt 0 ] || { echo "$p: no options read from its usage text"; fail=1; }
done
[ "$fail" -eq 0 ] && echo "install: 8 files, every option in its man page"
exit "$fail"
