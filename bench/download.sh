#!/usr/bin/env bash
# Download throughput: the same 256 MiB file from nginx on loopback, fetched by
# `velmor fetch` (2048-byte reads, each written at once) and by `curl -o`,
# alternating, in one run, each round into a new file. Prints the throughput
# ratio ours/curl over all rounds and of the median rounds (goal >= 0.8).
set -euo pipefail
source "$(dirname "$0")/lib/nginx.bash"
build=$(cd "${1:-build}" && pwd)
velmor="$build/tools/velmor"
rounds=${DOWNLOAD_ROUNDS:-4}
size_mib=${DOWNLOAD_MIB:-256}

serve_random_file download $((size_mib * 1024 * 1024))

now() { date +%s.%N; }
# Seconds of every round of each tool; each writes a new file (the last round's is removed).
ours=()
theirs=()
fetch_curl() {
  local start; start=$(now)
  curl -s -o "$work/curl.bin" "$url"
  theirs+=("$(awk -v b="$(now)" -v c="$start" 'BEGIN { print b - c }')")
  rm -f "$work/curl.bin"
}
fetch_ours() {
  local start; start=$(now)
  "$velmor" fetch "$url" "$work/ours.bin" > /dev/null
  ours+=("$(awk -v b="$(now)" -v c="$start" 'BEGIN { print b - c }')")
  cmp -s "$work/ours.bin" "$work/root/velmor/big.bin" || { echo "download: velmor fetch stored a different file" >&2; exit 1; }
  rm -f "$work/ours.bin"
}
# The order flips every round, so that neither tool always runs after the other.
for round in $(seq "$rounds"); do
  if (( round % 2 )); then fetch_curl; fetch_ours; else fetch_ours; fetch_curl; fi
done

# Prints the total and the median of the rounds' seconds given.
summary() { printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1; sum += $1 } END {
  median = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; print sum, median }'; }
read -r ours_total ours_median < <(summary "${ours[@]}")
read -r theirs_total theirs_median < <(summary "${theirs[@]}")
awk -v mib="$size_mib" -v n="$rounds" -v ot="$ours_total" -v om="$ours_median" -v tt="$theirs_total" \
    -v tm="$theirs_median" 'BEGIN {
  printf "download: %d MiB x %d rounds, each into a new file: velmor fetch %.0f MiB/s (median round %.3f s), curl -o %.0f MiB/s (median round %.3f s)\n",
    mib, n, mib * n / ot, om, mib * n / tt, tm
  printf "download: ratio ours/curl %.2f over all rounds, %.2f of the medians (goal >= 0.8)\n", tt / ot, tm / om
}'
