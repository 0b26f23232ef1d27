#!/usr/bin/env bash
# Heartbeats left unanswered: the fourth miss logs the client out, with
# "Lost connection!".
source "$(dirname "$0")/harness.sh"

start_case lan
login demo
wait_until 20 "accepted login" log_has '"event": "login"' '"result": 0'
auction_command heartbeats off
wait_until 90 "logout" log_has '"event": "in", "node": "mezo"' '"trigger": "LU"'
misses="$(log_count '"event": "heartbeatUnanswered"')"
[ "$misses" -eq 4 ] || fail "logged out after $misses unanswered heartbeats"
wait_window "$MESSAGE_BOX"
pass
