#!/usr/bin/env bash
# vcard_memory.sh [BUILD]: PELVCARD's import, on the command line and in the window, of hostile
# files just under the 64 MiB limit (N with ";X=1" 15 M times, 20 M lines "X:" in one card, 2 M
# empty cards) and of 8, 16, 32 and 64 MiB of real-looking cards. For each: the maximum RSS
# (GNU time), against 2 x the file's size + the same command's maximum RSS on a one-card file,
# and the time, against 2.2 x that of half the size. Fails when a goal is missed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
pelvcard=$build/bin/pelvcard
driver=$build/bin/vcard_memory
[ -x "$pelvcard" ] && [ -x "$driver" ] || { echo "build pelvcard and vcard_memory in $build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

inputs=(one:0 params:57.3 lines:57.3 empty:45.8 real:8 real:16 real:32 real:64)
for input in "${inputs[@]}"; do
    "$driver" make "${input%%:*}" "${input##*:}" "$work/${input/:/-}.vcf"
done

# Prints "max-RSS-in-KiB seconds" of one import.
measure() {
    local mode=$1 vcf=$2 out=$work/out.dat
    rm -f "$out"
    if [ "$mode" = cli ]; then
        /usr/bin/time -f '%M %e' -o "$work/time" "$pelvcard" --import "$vcf" "$out" >/dev/null 2>&1 || true
    else
        /usr/bin/time -f '%M %e' -o "$work/time" "$driver" window "$vcf" "$out" >/dev/null 2>&1
    fi
    tail -n 1 "$work/time"
}

failed=0
for mode in cli window; do
    read -r base _ < <(measure "$mode" "$work/one-0.vcf")
    echo "$mode: one card ${base} KiB"
    printf '  %-12s %10s %12s %12s %8s\n' input "size KiB" "RSS KiB" "limit KiB" seconds
    previous=
    for input in "${inputs[@]:1}"; do
        vcf=$work/${input/:/-}.vcf
        size=$(($(stat -c %s "$vcf") / 1024))
        read -r rss seconds < <(measure "$mode" "$vcf")
        limit=$((2 * size + base))
        verdict=ok
        [ "$rss" -le "$limit" ] || { verdict="OVER"; failed=1; }
        if [ "${input%%:*}" = real ] && [ -n "$previous" ]; then
            if awk -v t="$seconds" -v p="$previous" 'BEGIN { exit !(t > 2.2 * p && t > 0.05) }'; then
                verdict="$verdict, SLOW (${previous} s at half the size)"
                failed=1
            fi
        fi
        [ "${input%%:*}" = real ] && previous=$seconds
        printf '  %-12s %10d %12d %12d %8s  %s\n' "$input" "$size" "$rss" "$limit" "$seconds" "$verdict"
    done
done
exit $failed
