#!/usr/bin/env bash
# Internet mode: the client logs in to the gateway, settles on clock 1 and
# buys with Space over TCP ("KKU").
source "$(dirname "$0")/harness.sh"

start_case internet
login demo
wait_until 20 "accepted login" log_has '"event": "login"' '"result": 0'
wait_until 20 "gateway login" log_has '"event": "gatewayLogin"' '"accepted": true'
wait_until 20 "clock switch" log_has '"node": "mezo"' '"trigger": "KW"' '"fields": ["12345678", "0", "1", "T"]'
wait_until 30 "first lot" log_has '"event": "lot"' '"clock": 1' '"lot": 1'
wait_until 30 "falling price" log_has_n 4 '"event": "out", "node": "gateway"' '"trigger": "PC"'
keys_to "$MAIN_WINDOW" space
wait_until 10 "buy" log_has '"event": "bid"' '"trigger": "KKU"'
bid="$(log_last '"event": "bid"' '"trigger": "KKU"')"
distance=$(($(json_number "$bid" price) - $(json_number "$bid" expectedPrice)))
[ "${distance#-}" -le "$(json_number "$bid" step)" ] || fail "bought more than a step off: $bid"
wait_until 10 "agreement" log_has '"event": "agreement"' '"lot": 1' '"buyer": 101'
pass
