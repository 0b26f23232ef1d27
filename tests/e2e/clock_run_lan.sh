#!/usr/bin/env bash
# A clock run in the local network: Space buys at a price the screen showed,
# within one step of what the elapsed time gives, and the clock agrees; on the
# next lot a competing buyer wins and the client sends its one "no more".
source "$(dirname "$0")/harness.sh"

start_case lan
login_and_follow
wait_until 30 "falling price" log_has_n 4 '"event": "out", "node": "clock1"' '"trigger": "PC"'
screenshot clock-run
keys_to "$MAIN_WINDOW" space
wait_until 10 "buy" log_has '"event": "bid"' '"trigger": "KKM"'
bid="$(log_last '"event": "bid"' '"trigger": "KKM"')"
price="$(json_number "$bid" price)"
expected="$(json_number "$bid" expectedPrice)"
step="$(json_number "$bid" step)"
say "bought at $price, the clock gave $expected (step $step)"
[ "${price#-}" -gt 0 ] || fail "no price in $bid"
distance=$((price - expected))
[ "${distance#-}" -le "$step" ] || fail "bought at $price, more than a step from $expected"
[[ "$bid" == *'"verdict": "accepted"'* ]] || fail "the clock refused the buy: $bid"
wait_until 10 "agreement" log_has '"event": "agreement"' '"lot": 1' '"buyer": 101'
screenshot agreement

wait_until 60 "competing buyer" log_has '"event": "agreement"' '"lot": 2' '"buyer": 204'
wait_until 20 "lot 2 transactions" log_has_n 2 '"event": "transactions"'
replies="$(log_count '"event": "bid"' '"trigger": "BR"')"
no_more="$(log_count '"event": "bid"' '"trigger": "BR"' '"price": 0,' '"verdict": "noMore"')"
[ "$replies" -eq 1 ] && [ "$no_more" -eq 1 ] ||
  fail "expected one \"no more\" reply, saw $replies replies ($no_more no more)"
pass
