#!/usr/bin/env bash
# Resuming an interrupted download: 256 MiB from nginx on loopback with its rate
# limited (nginx limit_rate), fetched by `velmor fetch --resume`, interrupted by
# Ctrl-C at 90% and fetched again. Prints the bytes nginx sent in all (from its
# access log) divided by the file's size, when the second fetch continues the
# file (--resume, goal <= 1.02) and, in the same run, when it fetches it whole as
# downloads did before they resumed (no --resume).
set -euo pipefail
source "$(dirname "$0")/lib/nginx.bash"
build=$(cd "${1:-build}" && pwd)
velmor="$build/tools/velmor"
size_mib=${RESUME_MIB:-256}
rate=${RESUME_RATE:-48m}
size=$((size_mib * 1024 * 1024))

serve_random_file resume "$size" "limit_rate $rate; access_log access.log bytes;"
log=$work/nginx/access.log

# The side file's count of kept bytes; 0 without one.
kept() {
  local count; count=$(sed -n 's/^Kept=//p' "$1.resume" 2>/dev/null || true)
  echo "${count:-0}"
}

# Bytes nginx sent for the file since the log had `$1` lines, once `$2` more requests are logged.
sent_since() {
  local from=$1 requests=$2
  for _ in $(seq 200); do
    (( $(wc -l < "$log") >= from + requests )) && break
    sleep 0.05
  done
  tail -n +"$((from + 1))" "$log" | awk '$2 == "/velmor/big.bin" { sum += $4 } END { print sum + 0 }'
}

# One round: a fetch with --resume interrupted at 90%, then `velmor fetch ARGS`
# of the rest; prints the kept bytes and the bytes sent in all.
round() {
  local file=$work/got.bin from
  rm -f "$file" "$file.resume"
  from=$(wc -l < "$log" 2>/dev/null || echo 0)
  # The side file, brought up to date twenty times a second here, says how far
  # the download got.
  VELMOR_RESUME_SAVE_MS=50 "$velmor" fetch --resume "$url" "$file" > /dev/null 2>&1 &
  local fetch=$!
  until (( $(kept "$file") >= size * 9 / 10 )); do
    kill -0 "$fetch" 2>/dev/null || { echo "resume: the first fetch ended before 90%" >&2; exit 1; }
    sleep 0.02
  done
  kill -INT "$fetch"
  wait "$fetch" || true
  local at; at=$(kept "$file")
  "$velmor" fetch "$@" "$url" "$file" > /dev/null
  cmp -s "$file" "$work/root/velmor/big.bin" || { echo "resume: velmor fetch $* stored a different file" >&2; exit 1; }
  echo "$at $(sent_since "$from" 2)"
}

touch "$log"
read -r at_resumed sent_resumed < <(round --resume)
read -r at_whole sent_whole < <(round)
awk -v mib="$size_mib" -v rate="$rate" -v size="$size" -v ar="$at_resumed" -v sr="$sent_resumed" \
    -v aw="$at_whole" -v sw="$sent_whole" 'BEGIN {
  printf "resume: %d MiB from nginx at limit_rate %s, Ctrl-C at %.1f%% and %.1f%%\n", mib, rate, 100 * ar / size, 100 * aw / size
  printf "resume: bytes sent / file size: %.4f continued with --resume (goal <= 1.02), %.4f fetched whole again\n", sr / size, sw / size
}'
