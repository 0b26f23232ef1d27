#!/usr/bin/env bash
# The auctioneer heard: what the client plays into an ALSA file PCM is the
# audio gateway's stream of the first lot's announcement, decoded.
source "$(dirname "$0")/harness.sh"

hex() { od -An -v -tx1 "$@" | tr -d ' \n'; }
played_it() { hex "$WORK/played.raw" | grep -qF "$EXPECTED"; }

start_case lan
login_and_follow
wait_until 60 "announcement streamed" log_has '"source": "audioGateway"' '"event": "end"'
sox "$WORK/streamed.wav" -t raw -e signed-integer -b 16 "$WORK/expected.raw"
# Two seconds from the middle of the announcement, sample for sample.
size="$(stat -c %s "$WORK/expected.raw")"
[ "$size" -ge 96000 ] || fail "an announcement of only $size bytes"
EXPECTED="$(hex -j $((size / 2 - 32000)) -N 32000 "$WORK/expected.raw")"
wait_until 30 "the announcement played" played_it
pass
