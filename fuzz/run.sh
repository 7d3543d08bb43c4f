#!/usr/bin/env bash
# Runs every libFuzzer harness of the fuzz preset for a while (default 30 s each) on its
# seed corpus and fails when any of them finds a crash, a leak, undefined behaviour or a
# hang. Prints the runs of each harness. New inputs go to a scratch folder, not the seeds.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
build="${GYRO_FUZZ_BUILD:-build-fuzz}/fuzz"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/gyroeval-fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
failed=0
printf '%-14s %12s %9s\n' harness runs findings
for seeds in fuzz/corpus/*/; do
    name="$(basename "$seeds")"
    program="$build/fuzz_$name"
    if [ ! -x "$program" ]; then
        echo "fuzz: $program is missing (build the fuzz preset first)" >&2
        failed=1
        continue
    fi
    mkdir -p "$scratch/$name/corpus" "$scratch/$name/findings"
    log="$scratch/$name/log"
    "$program" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$scratch/$name/findings/" "$scratch/$name/corpus" "$seeds" >"$log" 2>&1
    code=$?
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    findings="$(find "$scratch/$name/findings" -type f | wc -l)"
    if [ "$code" -ne 0 ] && [ "$findings" -eq 0 ]; then findings=1; fi
    printf '%-14s %12s %9s\n' "$name" "${runs:-?}" "$findings"
    if [ "$findings" -ne 0 ]; then
        failed=1
        echo "---- fuzz_$name found a problem:" >&2
        grep -E -A 30 'ERROR|runtime error|Test unit written' "$log" | head -n 60 >&2
        mkdir -p fuzz-findings && cp -r "$scratch/$name/findings" "fuzz-findings/$name"
    fi
done
exit "$failed"
