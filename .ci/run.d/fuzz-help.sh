#!/usr/bin/env bash
# Help viewer: builds the libFuzzer target over the HTML parser and the page
# layout with clang (library instrumented too) and runs it for about 30
# seconds. Skips with a message when clang or libFuzzer is not installed.
. "$(dirname "$0")/../fuzz-lib.sh"
fuzz_prepare fuzz-help

corpus="$scratch/corpus"
mkdir -p "$corpus"
printf '%s' '<html page="a"><head><title>T</title></head><body><p>x &eacute;&#65; <b>b</b> <a href="#b">l</a><ol><li>i</ol></body></html><html page="b"><body><a name=n>n</a></body></html>' >"$corpus/pages"
printf '%s' '<html><body><table border cellpadding=7 width="50%"><tr><td width=20>a<br>b</td><td><table width=70><tr><td>n</td></tr></table></td></tr></table></body></html>' >"$corpus/tables"
printf '%s' '<html SkipPage><body>s</body></html><html><body><div>d</div><h1>h</h1><table><tr><td><a href=x>y</a></td></tr></body>' >"$corpus/skip"
echo "fuzz-help: 30 seconds of libFuzzer over the parser and the layout"
fuzz_run fuzz-help fuzz_help "$corpus"
