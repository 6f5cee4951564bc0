#!/usr/bin/env bash
# Translation catalogue: builds the libFuzzer target over the language table
# reader and the catalogue tool's source reader with clang (library
# instrumented too) and runs it for about 30 seconds, on the seeds of
# tests/fuzz-seeds/nls and the shipped language table and catalogue sources.
. "$(dirname "$0")/../fuzz-lib.sh"
fuzz_prepare fuzz-nls

# The first byte of an input chooses the reader: even the language table,
# odd the catalogue source.
corpus=$(fuzz_corpus nls)
{ printf '\0'; cat package/catalogues/trans.conf; } >"$corpus/trans.conf"
for source in package/catalogues/*/*.msg; do
    lang=$(basename "$(dirname "$source")")
    { printf '\1'; cat "$source"; } >"$corpus/$lang.msg"
done
echo "fuzz-nls: 30 seconds of libFuzzer over the language table and the source reader"
fuzz_run fuzz-nls fuzz_nls "$corpus"
