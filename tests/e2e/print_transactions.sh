#!/usr/bin/env bash
# Printing the transactions file from the menu (Ctrl+P) where no printer
# exists: a PDF beside the file.
source "$(dirname "$0")/harness.sh"

start_case lan
# Time, clock, description, boxes, price, buyer, size: the report's columns.
cat >"$WORK/Transactie.txt" <<'LINES'
12:01:07,1,"Cod 2",12,38.50,101,2
12:04:31,1,"Plaice 1",15,21.10,101,1
LINES
login demo
wait_until 20 "accepted login" log_has '"event": "login"' '"result": 0'
wait_until 10 "connect dialog closed" no_window '^Aanloggen$'
keys_to "$MAIN_WINDOW" ctrl+p
wait_window '^Confirm$'
keys_to '^Confirm$' Return
wait_window '^Print'
keys_to '^Print' Return
wait_until 20 "PDF" test -s "$WORK/Transactie.pdf"
wait_until 10 "whole PDF" pdftotext -layout "$WORK/Transactie.pdf" "$WORK/report.txt"
grep -q "Overzicht" "$WORK/report.txt" || fail "no report title in the PDF"
grep -q "Plaice 1 .*15 .*21.10" "$WORK/report.txt" || fail "no transaction line in the PDF"
pass
