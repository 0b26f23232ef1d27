#!/usr/bin/env bash
# A login response that requires a newer version: the message, the new
# version's address opened, and the program closes.
source "$(dirname "$0")/harness.sh"

client_ended() { ! client_running; }

start_case lan 99999
login demo
wait_until 20 "login response" log_has '"event": "out", "node": "mezo"' '"trigger": "LA"'
wait_window "$MESSAGE_BOX"
keys_to "$MESSAGE_BOX" Return
wait_until 20 "program end" client_ended
grep -qx "http://198.18.0.1/tidelravor-update" "$WORK/opened-urls" 2>/dev/null ||
  fail "the update address was not opened"
pass
