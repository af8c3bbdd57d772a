#!/usr/bin/env bash
# fuzz.sh [TARGET...]: builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz, replays the seeds (fuzz/corpus, every file of
# tests/data, saved crashes in tests/data/crashes), then fuzzes each target for FUZZ_SECONDS
# (default 60), all targets side by side. The corpus grows in a temporary folder only. Fails on
# any crash, leak or hang; the input that caused it is kept in build-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(book settings numbers cp932 conversion vcard dav state help)
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DPELNOVA_FUZZ=ON -DPELNOVA_SANITIZE=ON -DPELNOVA_TESTS=OFF -DPELNOVA_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzzers

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
crashes=build-fuzz/crashes
mkdir -p "$crashes"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
# The help target's Qt keeps fontconfig's and its platform plugin's one-time allocations.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}

# Every target is given every seed: whatever the bytes, each check must hold.
seed_files() {
    find "fuzz/corpus/$1" tests/data -type f 2>/dev/null
}

# Per target: the longest input (above every limit of one entry, card or page, and at least 64 KiB,
# so that books and imports of more than 1000 entries are made), the memory limit and the time
# bound of one input. A help page the guard accepts must load well within its bound. Inputs may
# be of any length from the start (-len_control=0): grown slowly they stay small for the minute.
limits() {
    case $1 in
    vcard) echo -max_len=131072 -rss_limit_mb=2048 -timeout=25 ;;
    help) echo -max_len=65536 -len_control=0 -rss_limit_mb=2048 -timeout=10 ;;
    *) echo -max_len=65536 -len_control=0 -rss_limit_mb=2048 -timeout=10 ;;
    esac
}

options() {
    local target=$1
    limits "$target"
    echo -print_final_stats=1 "-artifact_prefix=$crashes/$target-"
    [ -f "fuzz/dict/$target.dict" ] && echo "-dict=fuzz/dict/$target.dict"
    return 0
}

failed=()
echo "Replaying the seeds"
for target in "${targets[@]}"; do
    corpus="$work/$target"
    mkdir -p "$corpus"
    while IFS= read -r f; do
        cp "$f" "$corpus/$(sha1sum "$f" | cut -c1-40)"
    done < <(seed_files "$target")
    # shellcheck disable=SC2046
    if ! "build-fuzz/bin/fuzz_$target" $(options "$target") -runs=0 "$corpus" >"$work/$target.replay" 2>&1; then
        echo "  $target: a seed fails"
        tail -n 30 "$work/$target.replay"
        failed+=("$target")
    else
        echo "  $target: $(find "$corpus" -type f | wc -l) seeds pass"
    fi
done
[ ${#failed[@]} -eq 0 ] || { echo "Seeds fail: ${failed[*]} (inputs in $crashes)"; exit 1; }

echo "Fuzzing ${targets[*]} for ${seconds} s each"
pids=()
for target in "${targets[@]}"; do
    # shellcheck disable=SC2046
    "build-fuzz/bin/fuzz_$target" $(options "$target") -max_total_time="$seconds" "$work/$target" \
        >"$work/$target.log" 2>&1 &
    pids+=($!)
done

# Coverage counts the program's instrumented edges, before and after the run.
final_stat() { sed -n "s/^stat::$1: *//p" "$2" | tail -n 1; }
field() { sed -n "s/.* $1: \([0-9]*\).*/\1/p" <<<"$2"; }
printf '%-11s %12s %10s %7s %12s  %s\n' target executions new-cases cases coverage result
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    log="$work/$target.log"
    result=ok
    wait "${pids[$i]}" || result=FAILED
    first=$(grep -E '^#[0-9]+.*INITED' "$log" | head -n 1 || true)
    last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
    printf '%-11s %12s %10s %7s %12s  %s\n' "$target" "$(final_stat number_of_executed_units "$log")" \
        "$(final_stat new_units_added "$log")" "$(field corp "$last")" \
        "$(field cov "$first") -> $(field cov "$last")" "$result"
    if [ "$result" != ok ]; then
        failed+=("$target")
        grep -E "^$target: |^SUMMARY|ERROR: libFuzzer|Test unit written" "$log" || tail -n 30 "$log"
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzzing found faults in: ${failed[*]}; the inputs are in $crashes/."
    echo "Each becomes a regression test when copied into tests/data/crashes/."
    exit 1
fi
