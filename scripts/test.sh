#!/bin/sh
# Installs what is missing, builds what each stage runs and runs every test: the whole suite under a virtual
# display with OpenAL's null device, then the session layer's threaded tests in a ThreadSanitizer build, then
# one clang AddressSanitizer+UBSan build that runs the headless tests again and fuzzes every fuzz target under
# libFuzzer for a bounded time. Prints each stage's time and the total.
# The plain build also compiles the benchmark programs (never run here: their figures are read by hand), so a
# change that breaks one fails the command.
# Sized for a 2-core machine: no other stage builds a program it does not run, the sanitizer and fuzz stages
# share one build, sanitizer builds use -O1 with line tables only, and fuzzing takes a bounded total time
# spread over the targets.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=$(nproc 2>/dev/null || echo 2)

# CPU seconds (user + system) of every finished child so far, into $cpu_s: beside the wall time it shows
# what a stage costs on a machine that other work slows down. (`times` must run in this shell, not in $(...).)
times_file=$(mktemp "${TMPDIR:-/tmp}/vt-test-times.XXXXXX")
cpu_now() {
    times >"$times_file"
    cpu_s=$(awk 'NR == 2 { t = 0; for (i = 1; i <= 2; i++) { split($i, a, /[ms]/); t += a[1] * 60 + a[2] }
                          printf "%d", t }' "$times_file")
}
start=$(date +%s)
stage_start=$start
stage_cpu=0
stage_name=""
summary=""
# Closes the stage that is running and opens the next one (an empty name just closes).
stage() {
    now=$(date +%s)
    cpu_now
    if [ -n "$stage_name" ]; then
        line=$(printf '%-34s %5ds wall %6ds cpu' "$stage_name" $((now - stage_start)) $((cpu_s - stage_cpu)))
        echo "== $line"
        summary="$summary$line
"
    fi
    stage_name=$1
    stage_start=$now
    stage_cpu=$cpu_s
    [ -z "$1" ] || echo "== $1 (load $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null))"
}
report() {
    rc=$?
    stage ""
    rm -f "$times_file"
    printf '== stage times (%s cores, load %s)\n%s' "$jobs" "$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null)" "$summary"
    printf '%-34s %5ds wall %6ds cpu\n' "total" $(($(date +%s) - start)) "$cpu_s"
    exit "$rc"
}
trap report EXIT

stage "plain build (tests and benchmarks)"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_BENCH=ON >/dev/null
cmake --build "$root/build" -j "$jobs" --target vt_tests vt_benches

stage "plain tests (an Xvfb for each GUI test, null audio)"
cd "$root/build"
ALSOFT_DRIVERS=null ctest --output-on-failure -j "$jobs" --timeout 600

stage "tsan build"
cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_BENCH=OFF -DVT_TSAN=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" >/dev/null
cmake --build "$root/build-tsan" -j "$jobs" --target vt_threaded_tests

stage "tsan tests (threaded)"
cd "$root/build-tsan"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure -j "$jobs" -L threads --timeout 900

# One clang build serves both remaining stages: every library carries libFuzzer's coverage hooks (the
# sanitizer runtime answers them in the test programs), so no library is compiled a fourth time.
# Asserts stay on (no NDEBUG), as in a Debug build.
stage "asan+ubsan+fuzz build"
fuzzers=$(cat "$root"/fuzz/*/CMakeLists.txt | grep -c '^ *vt_add_fuzzer(' || true)
# Fuzzing runs one target per core for about 120 s in all, at most 25 s and at least 10 s a target.
secs=${VT_FUZZ_SECONDS:-$((120 * jobs / (fuzzers > 0 ? fuzzers : 1)))}
[ "$secs" -le 25 ] || secs=25
[ "$secs" -ge 10 ] || secs=10
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-san" -DCMAKE_BUILD_TYPE=Debug -DVT_SANITIZE=ON \
    -DVT_FUZZ=ON -DVT_BENCH=OFF -DVT_FUZZ_SECONDS="$secs" \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" >/dev/null
cmake --build "$root/build-san" -j "$jobs" --target vt_headless_tests vt_fuzzers vt_data

stage "asan+ubsan tests (headless)"
cd "$root/build-san"
ALSOFT_DRIVERS=null ctest --output-on-failure -j "$jobs" -L headless --timeout 900

stage "fuzz ($fuzzers targets, ${secs}s each)"
ctest --output-on-failure -j "$jobs" -L fuzzrun
