/* cdefs.h - what every public header of the library needs to be read both as
 * C11 and as C++20.
 *
 * The library's interface is a C interface: plain records, functions, enums
 * and macros. Each public header includes this one and wraps its declarations
 * in VELKO_BEGIN_DECLS / VELKO_END_DECLS, so that a C++ program and a C
 * program link against the same unmangled names.
 *
 *   VELKO_NODISCARD  on a function whose result is the only sign of failure,
 *                    or an owned resource the caller must give back; a
 *                    caller that drops it gets a warning.
 *   VELKO_NORETURN   on a function that never returns (it ends the program).
 *   VELKO_PRINTF(f, a)  printf-style checking of the format at argument f
 *                    against the values from argument a on.
 *
 * In C, <stdbool.h> is included for the bool of the interface. C++
 * conveniences of a module (classes, std::string forms) live in headers of
 * their own that say so at the top (commands/cmdarg.h). */
#ifndef VELKO_MEMORY_CDEFS_H
#define VELKO_MEMORY_CDEFS_H

#ifdef __cplusplus
#define VELKO_BEGIN_DECLS extern "C" {
#define VELKO_END_DECLS }
#define VELKO_NODISCARD [[nodiscard]]
#define VELKO_NORETURN [[noreturn]]
#else
#include <stdbool.h>
#define VELKO_BEGIN_DECLS
#define VELKO_END_DECLS
#define VELKO_NODISCARD __attribute__((warn_unused_result))
#define VELKO_NORETURN _Noreturn
#endif

#define VELKO_PRINTF(fmt_arg, first_value) __attribute__((format(printf, fmt_arg, first_value)))

#endif
