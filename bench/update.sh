#!/usr/bin/env bash
# What a signed release costs the player: a whole three-patch update of about
# 512 MiB from nginx on loopback (download, extraction, pack merge) by
# `velmor update --no-start`, in a game folder that trusts the publisher's key
# (the list's signature checked, every patch hashed as it arrives and compared
# with the signed list) and in the same folder without the key, from an
# unsigned host, alternating, in one run. The patches are the publisher's own
# (mkinstall, mkpatch, sign). Prints the time ratio verified/unsigned (goal at
# most 1.05). UPDATE_RATE (nginx's limit_rate, e.g. 100m) serves the patches at
# a network's pace instead of loopback's, where the download no longer keeps
# both processors busy.
set -euo pipefail
source "$(dirname "$0")/lib/nginx.bash"
build=$(cd "${1:-build}" && pwd)
velmor="$build/tools/velmor"
rounds=${UPDATE_ROUNDS:-5}
size_mib=${UPDATE_MIB:-512}
rate=${UPDATE_RATE:-}
files_per_patch=10
file_mib=$(( (size_mib / 3 + files_per_patch - 1) / files_per_patch ))

work=$(mktemp -d /tmp/velmor-bench-update-XXXXXX)
nginx_pids=()
cleanup() {
  for pid in "${nginx_pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# Four builds: the first a small game, each later one a third of the data more,
# as new pack files.
for number in 1 2 3 4; do
  mkdir -p "$work/build-$number/loose" "$work/build-$number/pack/base"
  printf '#!/bin/sh\nexit 0\n' > "$work/build-$number/loose/Game.exe"
  echo "release $number" > "$work/build-$number/loose/readme.txt"
  head -c 100000 /dev/urandom > "$work/build-$number/pack/base/a.bin"
done
for part in 2 3 4; do
  mkdir -p "$work/data/part$part"
  for file in $(seq "$files_per_patch"); do
    head -c $((file_mib * 1024 * 1024)) /dev/urandom > "$work/data/part$part/$file.bin"
  done
  for number in $(seq "$part" 4); do cp -al "$work/data/part$part" "$work/build-$number/pack/"; done
done

cd "$work"
"$velmor" keygen --out release > /dev/null
"$velmor" mkinstall --from build-1 --out release-1 --key release.pub > /dev/null
for number in 2 3 4; do
  "$velmor" mkinstall --from "build-$number" --out "release-$number" > /dev/null
  "$velmor" mkpatch --old "release-$((number - 1))" --new "release-$number" --number "$number" \
    --out unsigned/root > /dev/null
done
rm -rf build-* data release-2 release-3 release-4
# The same patches, signed.
mkdir -p signed/root/velmor
cp -al unsigned/root/velmor/patch signed/root/velmor/
cp unsigned/root/velmor/UpdateVersion.ini signed/root/velmor/
"$velmor" sign --key release.key --root signed/root > /dev/null
patch_bytes=$(cat unsigned/root/velmor/patch/*.patch | wc -c)

start_bench_nginx "$work/unsigned" "${rate:+limit_rate $rate;}"
nginx_pids+=("$nginx_pid")
unsigned_host=127.0.0.1:$port
start_bench_nginx "$work/signed" "${rate:+limit_rate $rate;}"
nginx_pids+=("$nginx_pid")
signed_host=127.0.0.1:$port

# The runs hold an updater lock of their own, whatever else runs on the machine.
mkdir -m 0700 "$work/run"
export XDG_RUNTIME_DIR=$work/run
now() { date +%s.%N; }
unsigned=0
verified=0
# One update from release 1 to release 4; adds its time to the named total.
update() {
  local kind=$1 host=$2 start end
  rm -rf "$work/game"
  cp -a "$work/release-1" "$work/game"
  [[ $kind == unsigned ]] && rm "$work/game/velmor.pub"
  sync
  start=$(now)
  "$velmor" update --folder "$work/game" --host "$host" --no-start > "$work/update.log" 2>&1 ||
    { echo "update: the $kind run failed:" >&2; tail -3 "$work/update.log" >&2; exit 1; }
  end=$(now)
  grep -q '^CurrentVersion=4' "$work/game/Version.ini" || { echo "update: the $kind run did not reach 4" >&2; exit 1; }
  if [[ $kind == verified ]]; then
    grep -q '^AcceptedSerial=1' "$work/game/Version.ini" || { echo "update: nothing was verified" >&2; exit 1; }
    verified=$(awk -v a="$verified" -v b="$end" -v c="$start" 'BEGIN { print a + b - c }')
  else
    unsigned=$(awk -v a="$unsigned" -v b="$end" -v c="$start" 'BEGIN { print a + b - c }')
  fi
}
# The order flips every round, so that neither side always runs after the other.
for round in $(seq "$rounds"); do
  if (( round % 2 )); then
    update unsigned "$unsigned_host"; update verified "$signed_host"
  else
    update verified "$signed_host"; update unsigned "$unsigned_host"
  fi
done

awk -v bytes="$patch_bytes" -v n="$rounds" -v u="$unsigned" -v v="$verified" -v rate="${rate:-loopback}" 'BEGIN {
  printf "update: 3 patches, %.0f MiB (%s), x %d, unsigned %.2f s, verified %.2f s a run, ratio verified/unsigned %.3f (goal <= 1.05)\n",
    bytes / 1048576, rate, n, u / n, v / n, v / u
}'
