#!/bin/sh
# Pandrel on synthetic archives of growing size, against two references:
# the raw floor (plain reads of the header blocks) and the CFITSIO limit (open,
# read every header record once, close). Three runs each, median reported.
#
#   bench/run.sh [SIZE ...]        default: 1000 10000 100000
#   BENCH_DIR=/big/disk bench/run.sh
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
sizes=${*:-"1000 10000 100000"}
work=${BENCH_DIR:-$top/bench-out}
build=$top/build-bench
pad=300          # further ESO cards: ten or so 2880-byte blocks a header
per_frame_kb=36  # what one such frame takes on disk, with room to spare

"$top/install-deps.sh" bench
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target Pandrel gennight rawfloor cfitsiolimit >/dev/null

mkdir -p "$work"
need_kb=0
for n in $sizes; do
    [ -f "$work/archive-$n/bench.list" ] || need_kb=$((need_kb + n * per_frame_kb))
done
free_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
echo "bench: new archives need about $((need_kb / 1024)) MB; $((free_kb / 1024)) MB free in $work"
if [ "$need_kb" -gt "$free_kb" ]; then
    echo "bench: not enough free disk space; choose smaller sizes or set BENCH_DIR" >&2
    exit 1
fi

# An archive of exactly n exposures, about one science exposure in five.
archive() {
    n=$1
    dir=$work/archive-$n
    [ -f "$dir/bench.list" ] && return 0
    rm -rf "$dir"
    nights=$(( (n + 98) / 99 ))
    "$build/bin/gennight" -seed 7 -nights "$nights" -sci 16 -pad "$pad" "$dir" >/dev/null
    head -n "$n" "$dir/night.list" > "$dir/bench.list"
}

# One timed run: prints "wall_seconds max_rss_kb".
timed() {
    /usr/bin/time -v "$@" >/dev/null 2>"$work/time.log" || true
    awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0;
                    for (i = 1; i <= n; i++) s = s * 60 + t[i]; wall = s }
                /Maximum resident set size/ { rss = $2 }
                END { print wall, rss }' "$work/time.log"
}

# Median of three runs of a command, run in a fresh directory each time.
median3() {
    for run in 1 2 3; do
        rm -rf "$work/run" && mkdir "$work/run"
        (cd "$work/run" && timed "$@")
    done | sort -n | sed -n 2p
}

export PANDREL_THARFILE=/dev/null PANDREL_ATMOFILE=/dev/null PANDREL_FLSTFILE=/dev/null
results=$work/results.txt
: > "$results"
for n in $sizes; do
    archive "$n"
    list=$work/archive-$n/bench.list
    "$build/bin/rawfloor" "$list" >/dev/null   # warm the page cache
    set -- $(median3 "$build/bin/rawfloor" "$list");     raw=$1
    set -- $(median3 "$build/bin/cfitsiolimit" "$list"); lim=$1
    set -- $(median3 "$build/bin/Pandrel" -d -info bench.info "$list"); dwall=$1; drss=$2
    set -- $(median3 "$build/bin/Pandrel" "$list");      fwall=$1; frss=$2
    echo "$n $raw $lim $dwall $drss $fwall $frss" >> "$results"
done
rm -rf "$work/run"

awk 'BEGIN {
        printf "%-9s  %-22s  %8s  %10s  %10s  %8s  %8s\n", "exposures", "run", "wall s",
               "us/exp", "peak KiB", "B/exp", "vs limit"
     }
     function row(n, what, wall, rss, lim, raw) {
        printf "%-9d  %-22s  %8.2f  %10.1f  %10d  %8.0f", n, what, wall, wall * 1e6 / n, rss, rss * 1024 / n
        if (lim > 0) printf "  %8.2f", wall / lim; else printf "  %8s", "-"
        if (raw > 0) printf "  (%.1fx raw floor)", wall / raw
        printf "\n"
     }
     { row($1, "raw floor", $2, 0, 0, 0); row($1, "CFITSIO limit", $3, 0, 0, 0)
       row($1, "Pandrel -d -info", $4, $5, $3, $2); row($1, "Pandrel full run", $6, $7, 0, 0) }' "$results"
