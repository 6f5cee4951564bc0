// velko.h - the Velko support library, all of its public interface.
//
// Include this one header to use the library from outside; inside the project
// each source includes the module headers it needs. Every module header opens
// with its contract: what the module is for, its invariants, who owns what it
// hands out and, where there is one, the calling sequence.
#ifndef VELKO_VELKO_H
#define VELKO_VELKO_H

#endif
