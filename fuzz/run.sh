#!/bin/sh
# Runs every fuzz target of a fuzz build to its bound, all at once, each from
# the seeds that build wrote. Fails when a target reports a finding; its
# input is kept in BUILD/fuzz-out/findings/, its log in BUILD/fuzz-out/.
#   fuzz/run.sh BUILD [RUNS] [SECONDS]
set -u

build=${1:?usage: fuzz/run.sh BUILD [RUNS] [SECONDS]}
runs=${2:-200000}
secs=${3:-300}
targets="pandrel_list pandrel_header vexolan_table header_append_list model_offsets_plot"

# Absolute, since a target may work in a directory of its own.
out="$(cd "$build" && pwd)/fuzz-out"
rm -rf "$out"
mkdir -p "$out/findings"
"$out/../bin/fuzzseeds" "$out/seeds" || exit 1

# A request that no allocator can meet fails with a null pointer, as it does
# outside the sanitizer; one that can be met but passes 2 GiB is a finding.
ASAN_OPTIONS="allocator_may_return_null=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export ASAN_OPTIONS

here=$(cd "$(dirname "$0")" && pwd)
for t in $targets; do
    mkdir -p "$out/corpus/$t"
    case $t in
        pandrel_header|vexolan_table) dict="$here/fits.dict" ;;
        *) dict="$here/text.dict" ;;
    esac
    # -close_fd_mask=3: the programs' own messages stay out of the log.
    "$out/../bin/fuzz_$t" -runs="$runs" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
        -dict="$dict" -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$out/findings/$t-" \
        "$out/corpus/$t" "$out/seeds/$t" >"$out/$t.log" 2>&1 &
    echo "$t $!" >>"$out/pids"
done

failed=0
while read -r t pid; do
    if wait "$pid"; then
        echo "fuzz $t: no finding ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/$t.log" |
            grep -o '[0-9]*$') runs)"
    else
        echo "fuzz $t: FINDING, see $out/$t.log"
        tail -n 40 "$out/$t.log"
        failed=1
    fi
done <"$out/pids"
exit $failed
