/* dbscan.h - one walk over a record database file of either kind, read where
 * it lies: for one lookup or one listing by a program that opens the file
 * once and ends (vdb get, vdb list).
 *
 * The file is mapped read-only and walked from the start with the damage
 * rules of db/dbt.h: kind new (empty file), legacy (no "TVDBA" at the start)
 * or tagged; the walk ends at the first record that does not fit the file or
 * is malformed, and reports where the sound records end. Nothing is copied
 * into the pool and no lookup index is built: a handle (DbTOpen) remains the
 * way to make many lookups or any change.
 *
 * Calling sequence
 *   DbScanInfo info;
 *   int err = DbScanFile(path, key_or_NULL, visit, ctx, &info);
 *   err 0: visit(record, ctx) was called for each record (only those of key
 *   when a key is given), in file order, until it returned 0; info tells the
 *   kind and the damage. err != 0: the error number; nothing was visited.
 *
 * Ownership: a record's key and value point into buffers of the walk, valid
 * only during the visit call.
 */
#ifndef VELKO_DB_DBSCAN_H
#define VELKO_DB_DBSCAN_H

#ifdef __cplusplus
extern "C" {
#endif

/* One record of the walk, decoded. */
typedef struct DbScanRecord {
    const char* key;   /* the key and its zero byte */
    int klen;          /* K: the key's length with its zero byte */
    const char* value; /* the value's bytes */
    int vlen;
    long pos; /* offset of the record in the file */
} DbScanRecord;

/* What the walk found out about the file. */
typedef struct DbScanInfo {
    int kind;      /* DBT_KIND_NEW, DBT_KIND_LEGACY or DBT_KIND_TAGGED */
    long size;     /* bytes of the file */
    long end;      /* where the sound records end; size when nothing is damaged */
    int headerCut; /* a tagged file shorter than its 16-byte header: no records */
} DbScanInfo;

/* Walks the file at path (see Calling sequence). With key given, only
 * records of exactly that key are visited (the first of them is the one a
 * handle's lookup gives). The walk always goes to the end of the sound
 * records, so info->end is known even when visit stopped the visits. */
int DbScanFile(const char* path, const char* key,
               int (*visit)(const DbScanRecord* record, void* ctx), void* ctx, DbScanInfo* info);

#ifdef __cplusplus
}
#endif

#endif
