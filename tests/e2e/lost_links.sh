#!/usr/bin/env bash
# A forced logout ("flo"), then, after a new login, the Mezo link dropped:
# each time the client logs out and says "Lost connection!".
source "$(dirname "$0")/harness.sh"

start_case lan
login_and_follow
auction_command logout
wait_until 20 "logout" log_has '"event": "in", "node": "mezo"' '"trigger": "LU"'
wait_window "$MESSAGE_BOX"
keys_to "$MESSAGE_BOX" Return
wait_until 10 "message closed" no_window "$MESSAGE_BOX"

keys_to "$MAIN_WINDOW" ctrl+i
login demo
wait_until 20 "second login" log_has_n 2 '"event": "login"' '"result": 0'
auction_command drop
wait_until 10 "dropped link" log_has '"event": "drop", "node": "mezo"'
wait_window "$MESSAGE_BOX"
client_running || fail "the client ended"
pass
