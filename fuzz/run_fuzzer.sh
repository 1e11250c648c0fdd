#!/bin/sh
# Runs one libFuzzer program for a bounded time from its generated seeds and its committed corpus, in a
# temporary folder; a crash, leak, time-out or memory blow-up fails the run and its input is kept in
# <findings>/ to become a regression fixture. After a clean run, the inputs that reach code which the seeds,
# the committed corpus and earlier keeps do not (libFuzzer's -merge=1) are copied into <keep>/, for a
# developer to commit into fuzz/corpus/<target>/. An input is kept at any size the target is fuzzed with (its
# max_len): a map or an archive only reaches deep code whole, and the merge already keeps just new edges.
# usage: run_fuzzer.sh <program> <committed corpus folder> <findings folder> <seconds> <max_len> <rss_mb> [<keep>]
set -eu
prog=$1 committed=$2 findings=$3 secs=$4 maxlen=$5 rss=$6 keep=${7:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/vt-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$work/seeds" "$work/corpus" "$findings"
cd "$work"
VT_FUZZ_WRITE_SEEDS="$work/seeds" "$prog"
set -- "$work/corpus" "$work/seeds"
[ -d "$committed" ] && set -- "$@" "$committed"

# libFuzzer cuts every input to -max_len without a word: a seed longer than that would never be tried whole.
too_long=$(find "$work/seeds" "$@" -type f -size +"$maxlen"c 2>/dev/null | head -n 1)
if [ -n "$too_long" ]; then
    echo "fuzz setup: $(basename "$too_long") is $(wc -c <"$too_long") bytes, over this target's MAX_LEN $maxlen"
    exit 1
fi

# -timeout: one input taking this long is a hang; -rss_limit_mb/-malloc_limit_mb: a blow-up is a finding.
rc=0
"$prog" -max_total_time="$secs" -max_len="$maxlen" -rss_limit_mb="$rss" -malloc_limit_mb="$rss" -timeout=20 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$@" >"$work/log" 2>&1 || rc=$?
tail -n 40 "$work/log"
if [ "$rc" -ne 0 ]; then
    echo "fuzz finding (exit $rc): input kept in $findings/"
    exit "$rc"
fi

if [ -n "$keep" ]; then
    mkdir -p "$keep" "$work/known"
    for dir in "$work/seeds" "$committed" "$keep"; do
        [ -d "$dir" ] && find "$dir" -type f -exec cp {} "$work/known/" \;
    done
    ls "$work/known" | sort >"$work/before"
    # New edges only (-use_counters=0): an input that merely runs a loop more often is not worth a file.
    "$prog" -merge=1 -use_counters=0 -max_len="$maxlen" -rss_limit_mb="$rss" -malloc_limit_mb="$rss" -timeout=20 \
        "$work/known" "$work/corpus" >"$work/merge.log" 2>&1 || { tail -n 20 "$work/merge.log"; exit 1; }
    grep 'MERGE-OUTER: .* new files' "$work/merge.log" || true
    ls "$work/known" | sort | comm -13 "$work/before" - >"$work/new"
    bytes=0
    while read -r name; do
        cp "$work/known/$name" "$keep/"
        bytes=$((bytes + $(wc -c <"$work/known/$name")))
    done <"$work/new"
    echo "new coverage: $(wc -l <"$work/new") inputs ($bytes bytes) kept in $keep/"
fi
