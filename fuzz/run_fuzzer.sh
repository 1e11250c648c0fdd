#!/bin/sh
# Runs one libFuzzer program for a bounded time from its generated seeds and its committed corpus, in a
# temporary folder; a crash, leak, time-out or memory blow-up fails the run and its input is kept in
# <findings>/ to become a regression fixture.
# usage: run_fuzzer.sh <program> <committed corpus folder> <findings folder> <seconds> <max_len> <rss_mb>
set -eu
prog=$1 committed=$2 findings=$3 secs=$4 maxlen=$5 rss=$6
work=$(mktemp -d "${TMPDIR:-/tmp}/vt-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$work/seeds" "$work/corpus" "$findings"
cd "$work"
VT_FUZZ_WRITE_SEEDS="$work/seeds" "$prog"
set -- "$work/corpus" "$work/seeds"
[ -d "$committed" ] && set -- "$@" "$committed"
# -timeout: one input taking this long is a hang; -rss_limit_mb/-malloc_limit_mb: a blow-up is a finding.
rc=0
"$prog" -max_total_time="$secs" -max_len="$maxlen" -rss_limit_mb="$rss" -malloc_limit_mb="$rss" -timeout=20 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$@" >"$work/log" 2>&1 || rc=$?
tail -n 40 "$work/log"
[ "$rc" -eq 0 ] || echo "fuzz finding (exit $rc): input kept in $findings/"
exit "$rc"
