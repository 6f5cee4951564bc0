#!/usr/bin/env bash
# In-place edits and the pick screen: builds their libFuzzer targets with
# clang (library instrumented too) and runs each for about 30 seconds on the
# seeds of tests/fuzz-seeds/fileedit and pickscreen: the edits checked
# against a plain model of each edit, the pick screen fed any state list,
# lines and terminal size.
. "$(dirname "$0")/../fuzz-lib.sh"
fuzz_prepare fuzz-edit-pick
echo "fuzz-edit-pick: 30 seconds of libFuzzer over the in-place edits"
(fuzz_run fuzz-edit-pick fuzz_fileedit "$(fuzz_corpus fileedit)")
echo "fuzz-edit-pick: 30 seconds of libFuzzer over the pick screen's input"
fuzz_run fuzz-edit-pick fuzz_pickscreen "$(fuzz_corpus pickscreen)"
