#!/usr/bin/env bash
# In-place edits and the pick screen: builds their libFuzzer targets with
# clang (library instrumented too) and runs each for about 30 seconds: the
# edits checked against a plain model of each edit, the pick screen fed any
# state list, lines and terminal size. Skips with a message when clang or
# libFuzzer is not installed.
. "$(dirname "$0")/../fuzz-lib.sh"
fuzz_prepare fuzz-edit-pick

# Edits: byte 0 the edit, byte 1 the count and code, two fields ended by
# 0x01, then the file.
mkdir -p "$scratch/edits" "$scratch/pick"
for op in 0 1 3 4 5 6 7 8 9 10 11; do
    printf "\\x$(printf %02x "$op")\\x09%%s1%%#2: =\\x01X\\x01k=v\\nBEGIN\\nEND\\n\\tab\\n" >"$scratch/edits/op$op"
done
# Pick screen: kind, value, columns, rows, the state list up to 0x01, the lines.
printf '\x00\x01\x50\x18_A4,_Letter, Legal,_A3\x013\n2\n\n\nc\n' >"$scratch/pick/single"
printf '\x01\x01\x50\x18_a,_b, c,_d,_e\x011,2 3\n5\n\n' >"$scratch/pick/multi"
printf '\x00\x00\x1c\x0a_T1,_T2,_T3,_T4,_T5,_T6,_T7,_T8,_T9\x01\n\n\n9\n\n' >"$scratch/pick/pages"
echo "fuzz-edit-pick: 30 seconds of libFuzzer over the in-place edits"
(fuzz_run fuzz-edit-pick fuzz_fileedit "$scratch/edits")
echo "fuzz-edit-pick: 30 seconds of libFuzzer over the pick screen's input"
fuzz_run fuzz-edit-pick fuzz_pickscreen "$scratch/pick"
