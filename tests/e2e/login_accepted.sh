#!/usr/bin/env bash
# Login accepted in the local network: the client settles on clock 1,
# heartbeats start and every answer is followed by a link status.
source "$(dirname "$0")/harness.sh"

start_case lan
login demo
wait_until 20 "accepted login" log_has '"event": "login"' '"clusterId": "12345678"' '"result": 0'
wait_until 20 "clock switch" log_has '"node": "mezo"' '"trigger": "KW"' '"fields": ["12345678", "0", "1", "F"]'
wait_until 30 "heartbeat" log_has '"event": "in", "node": "mezo"' '"trigger": "rtr"'
wait_until 10 "answer" log_has '"event": "out", "node": "mezo"' '"trigger": "rta"'
# The link status carries the clock and the buyer number the screen shows.
wait_until 10 "link status" log_has '"event": "in", "node": "mezo"' '"trigger": "bst"' \
  '"fields": ["12345678", "1", "101", "KLOCK01"'
# ... and the answer's round trip, well below the 1000 ms answer time-out.
status="$(log_last '"trigger": "bst"')"
last_time="$(sed -n 's/.*"KLOCK01", "\([0-9]*\)".*/\1/p' <<<"$status")"
[ -n "$last_time" ] && [ "$last_time" -lt 1000 ] || fail "the answer was not timed: $status"
pass
