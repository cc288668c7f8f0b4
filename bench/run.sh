#!/bin/sh
# Pandrel on synthetic archives of growing size, against two references:
# the raw floor (plain reads of the header blocks) and the CFITSIO limit (open,
# read every header record once, close). Three runs each, median reported.
#
#   bench/run.sh [SIZE ...]            default: 1000 10000 100000
#   BENCH_DIR=/big/disk bench/run.sh   where the archives go (bench-out/)
#   BENCH_CLEAN=1 bench/run.sh         delete the archives when done
#
# An archive of n exposures: about n/100 nights of afternoon calibrations and
# night-time exposures, one in five or so a science exposure, n/100 science
# targets taken in turn, 300 further ESO cards in every header (about 350 in
# ten 2880-byte blocks, as in a real raw header), and the HDUs of a real frame
# with 8x8 images: a red frame holds its two chips as image extensions.
# Archives are kept for the next run unless BENCH_CLEAN=1.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
sizes=${*:-"1000 10000 100000"}
work=${BENCH_DIR:-$top/bench-out}
build=$top/build-bench
pad=300          # further ESO cards: ten 2880-byte blocks a header
frame_kb=40      # what one such frame takes on disk, with room to spare

"$top/install-deps.sh" bench
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DUVES_TESTS=OFF >/dev/null
cmake --build "$build" -j 8 --target Pandrel gennight rawfloor cfitsiolimit >/dev/null

mkdir -p "$work"
work=$(cd "$work" && pwd)
# Link targets are the archive's absolute paths, at most 127 characters.
if [ ${#work} -gt 70 ]; then
    echo "bench: BENCH_DIR $work is too long a path for the links; use a shorter one" >&2
    exit 1
fi

# Disk: the archives not made yet, and the largest full run's directories
# (a link whose target is 60 characters or more takes a block of its own).
need_kb=0
largest=0
for n in $sizes; do
    [ -f "$work/archive-$n/bench.list" ] || need_kb=$((need_kb + n * frame_kb))
    [ "$n" -gt "$largest" ] && largest=$n
done
if [ $((${#work} + 49)) -lt 60 ]; then run_kb=$((largest * 5)); else run_kb=$((largest * 16)); fi
need_kb=$((need_kb + run_kb))
free_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
echo "bench: sizes $sizes need about $((need_kb / 1024)) MB in $work" \
     "($((free_kb / 1024)) MB free); 100000 exposures alone take about" \
     "$((100000 * frame_kb / 1024)) MB of archive"
if [ "$need_kb" -gt "$free_kb" ]; then
    echo "bench: not enough free disk space; choose smaller sizes or set BENCH_DIR" >&2
    exit 1
fi

# An archive of exactly n exposures.
archive() {
    n=$1
    dir=$work/archive-$n
    [ -f "$dir/bench.list" ] && return 0
    rm -rf "$dir"
    nights=$(( (n + 99) / 100 ))
    objects=$(( n / 100 > 5 ? n / 100 : 5 ))
    echo "bench: writing $n exposures into $dir"
    "$build/bin/gennight" -seed 7 -nights "$nights" -sci 16 -objects "$objects" -pad "$pad" \
        -data 8 8 "$dir" >/dev/null
    head -n "$n" "$dir/night.list" > "$dir/list.tmp"
    [ "$(wc -l < "$dir/list.tmp")" -eq "$n" ] || { echo "bench: too few exposures in $dir" >&2; exit 1; }
    mv "$dir/list.tmp" "$dir/bench.list"
}

# One timed run, its output discarded: prints "wall_seconds max_rss_kb". The
# wall time is taken around /usr/bin/time, whose own figure comes in steps
# of 10 ms; the peak resident set is its own.
timed() {
    start=$(date +%s%N)
    /usr/bin/time -v -o "$work/time.log" "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    awk -v ns=$((end - start)) '/Maximum resident set size/ { rss = $NF }
                END { printf "%.4f %d\n", ns / 1e9, rss }' "$work/time.log"
}

# One run of a command in a fresh directory: "wall rss".
fresh() {
    rm -rf "$work/run" && mkdir "$work/run"
    (cd "$work/run" && timed "$@")
}

# The median of three lines "wall rss" (by wall time).
median() {
    sort -n | sed -n 2p
}

export PANDREL_THARFILE=/dev/null PANDREL_ATMOFILE=/dev/null PANDREL_FLSTFILE=/dev/null
results=$work/results.txt
: > "$results"
for n in $sizes; do
    archive "$n"
    list=../archive-$n/bench.list # Pandrel takes names of at most 63 characters
    echo "bench: timing $n exposures"
    (cd "$work/archive-$n" && "$build/bin/rawfloor" bench.list >/dev/null) # the page cache
    # The four commands in turn, three rounds: a change of load on the
    # machine then weighs on all of them alike.
    : > "$work/runs.txt"
    for round in 1 2 3; do
        echo "raw $(fresh "$build/bin/rawfloor" "$list")" >> "$work/runs.txt"
        echo "lim $(fresh "$build/bin/cfitsiolimit" "$list")" >> "$work/runs.txt"
        echo "info $(fresh "$build/bin/Pandrel" -d -info bench.info "$list")" >> "$work/runs.txt"
        echo "full $(fresh "$build/bin/Pandrel" "$list")" >> "$work/runs.txt"
    done
    set -- $(awk '$1 == "raw" { print $2, $3 }' "$work/runs.txt" | median);  raw=$1
    set -- $(awk '$1 == "lim" { print $2, $3 }' "$work/runs.txt" | median);  lim=$1
    set -- $(awk '$1 == "info" { print $2, $3 }' "$work/runs.txt" | median); dwall=$1; drss=$2
    set -- $(awk '$1 == "full" { print $2, $3 }' "$work/runs.txt" | median); fwall=$1; frss=$2
    echo "$n $raw $lim $dwall $drss $fwall $frss" >> "$results"
done
rm -rf "$work/run" "$work/time.log" "$work/runs.txt"
if [ "${BENCH_CLEAN:-0}" = 1 ]; then
    for n in $sizes; do rm -rf "$work/archive-$n"; done
fi

# One table: per run the wall time, time and memory per exposure, and the
# time per exposure against the first size (linear growth keeps it near 1).
awk 'BEGIN {
        printf "%-9s  %-16s  %8s  %8s  %9s  %6s  %7s  %s\n", "exposures", "run", "wall s", "us/exp",
               "peak KiB", "B/exp", "x first", "Pandrel -d -info against"
     }
     function row(n, what, k, wall, rss, extra) {
        per = wall * 1e6 / n
        if (!(k in first)) first[k] = per
        printf "%-9d  %-16s  %8.3f  %8.1f  ", n, what, wall, per
        if (rss > 0) printf "%9d  %6.0f", rss, rss * 1024 / n; else printf "%9s  %6s", "-", "-"
        printf "  %7.2f  %s\n", (first[k] > 0 ? per / first[k] : 0), extra
     }
     { row($1, "raw floor", 1, $2, 0, "")
       row($1, "CFITSIO limit", 2, $3, 0, "")
       row($1, "Pandrel -d -info", 3, $4, $5, sprintf("%.2fx limit, %.1fx raw floor",
           ($3 > 0 ? $4 / $3 : 0), ($2 > 0 ? $4 / $2 : 0)))
       row($1, "Pandrel full run", 4, $6, $7, "") }' "$results"
