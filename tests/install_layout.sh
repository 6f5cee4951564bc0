#!/usr/bin/env bash
# What `cmake --install` puts into a prefix, seen as a user of the library:
# a default install holds the library, its headers below include/velko, the
# CMake package and velko.pc, and no sbin/ (the SVR4 stand-ins come only with
# the component "platform"); both the CMake package and velko.pc give
# <prefix>/include alone; outside programs (C and C++) that include
# <velko/velko.h> and <velko/db/dbt.h> build with -I<prefix>/include alone
# and run.
# usage: install_layout.sh BUILD-DIR SOURCE-DIR CC CXX [EXTRA-LINK-FLAG...]
set -u
build=$1 source=$2 cc=$3 cxx=$4
shift 4
extra=("$@")  # the sanitizers' flags when the library was built with them
. "$source/tests/cli_expect.sh"
unset DESTDIR

expect 0 '' '' -- sh -c "cmake --install '$build' --prefix '$work/prefix' >/dev/null"
p=$work/prefix
check_that "a default install has no sbin/" test ! -e "$p/sbin"
check_that "the library and the umbrella header are installed" \
    test -f "$p/lib/libvelko.a" -a -f "$p/include/velko/velko.h" -a -f "$p/include/velko/db/dbt.h"
expect 0 $'^velko\n$' '' -- ls "$p/include"
expect 0 $'^Cflags: -I\\$\\{includedir\\}\n$' '' -- grep '^Cflags:' "$p/lib/pkgconfig/velko.pc"
expect 0 '^ *INTERFACE_INCLUDE_DIRECTORIES "\$\{_IMPORT_PREFIX\}/include"'$'\n$' '' -- \
    grep 'INTERFACE_INCLUDE_DIRECTORIES' "$p/lib/cmake/velko/velkoTargets.cmake"

# The outside programs, with nothing but -I<prefix>/include.
libs=(-L"$p/lib" -lvelko -lstdc++ "${extra[@]}")
expect 0 '' '' -- "$cc" -std=c11 -Wall -Wextra -Werror -I"$p/include" -o c_consumer \
    "$source/tests/consumer/main.c" "${libs[@]}"
expect 0 $'^velko_consumer_c: ok\n$' '' -- ./c_consumer
expect 0 '' '' -- "$cxx" -std=c++20 -Wall -Wextra -Werror -I"$p/include" -o cxx_consumer \
    "$source/tests/consumer/main.cpp" "${libs[@]}"
expect 0 $'^velko_consumer: ok\n$' '' -- ./cxx_consumer
# A subsystem's header is reached only below velko/: the bare directory
# names are not on the include path.
printf '#include <db/dbt.h>\nint main(void) { return 0; }\n' >bare.c
expect 1 '' 'db/dbt.h' -- "$cc" -std=c11 -I"$p/include" -c -o bare.o bare.c

# The stand-ins, asked for by their component, and only they.
expect 0 '' '' -- sh -c "cmake --install '$build' --prefix '$work/platform' --component platform >/dev/null"
expect 0 $'^sbin/installf\nsbin/pkgadd\n$' '' -- sh -c "cd '$work/platform' && find . -type f | sed 's|^\./||' | LC_ALL=C sort"
check_that "the stand-ins are programs" test -x "$work/platform/sbin/pkgadd" -a -x "$work/platform/sbin/installf"
finish
