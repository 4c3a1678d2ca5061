/*
 * Random numbers: streams over basic generators, the generator registry,
 * cached chunks, the shared read-only data table, and saving and loading
 * streams.
 *
 * A stream is one block of memory: a 16-byte header (QstStreamState) followed
 * by the private state of its basic generator.  The generator is named by a
 * 32-bit id; the registry turns the id into a row of properties and the four
 * generator functions (initialisation, float, double and integer output).
 * Every routine that can fail returns a status: QST_RC_OK (0) or one of the
 * negative QST_RC_ codes below.  A null pointer where a routine needs a
 * stream, a handle, an array it reads or writes (an output array only when
 * it has values to write, n > 0), a record or a callback is refused with
 * QST_RC_NULL_POINTER and nothing is written; the routines that return no
 * status do nothing with one.  Where a routine gives a null pointer another
 * meaning (seed words: none) or status (a file name, a load buffer, an
 * abstract stream's buffer or callback), that one holds.
 *
 * Generator states and saved images are file formats, little-endian and
 * laid out alike in both builds of the library: a stream saved by one build
 * loads in the other and continues the same integer words (all but one:
 * MRG32K3A's word where its two components agree, m1 in the AVX2 build and 0
 * in the compatible build), and the integer distributions go on from them.
 * Chunk data belong to their users: the binomial set-up (chunk 5) is 544
 * bytes in the AVX2 build and 680 in the compatible build (a build remakes a
 * set-up of the other's size), chunk 14 is made by the AVX2 build alone (the
 * compatible build keeps it unread), and a set-up holds the values of the
 * build that made it.
 *
 * Every function here can be called by its name (libcvn).  The tables
 * declared extern (the registry and the constants of some generators) are
 * data in the loaded build, which libcvn cannot forward: a program linked
 * with libcvn reads them at the address cvn_core_symbol gives for the name,
 * which is NULL until the kernel library is loaded (call cvn_core_load
 * first).  The declarations serve the library itself and programs linked
 * directly with one build.
 */
#ifndef CVN_RNG_H
#define CVN_RNG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * Status codes
 * ------------------------------------------------------------------------ */
#define QST_RC_OK 0
#define QST_RC_BAD_METHOD_CODE (-2)
#define QST_RC_BAD_ARGUMENT (-3)
#define QST_RC_NO_MEMORY (-4)
#define QST_RC_NULL_POINTER (-5)
#define QST_RC_BAD_GENERATOR_ID (-1000)
#define QST_RC_NO_LEAPFROG (-1002)
#define QST_RC_NO_SKIP (-1003)
#define QST_RC_NO_SKIP_MULTIWORD (-1004)
#define QST_RC_BAD_STATE_SIZE (-1008)
#define QST_RC_BAD_WORD_SIZE (-1009)
#define QST_RC_BAD_SEED_COUNT (-1010)
#define QST_RC_BAD_BIT_COUNT (-1011)
#define QST_RC_QRNG_COUNTER_EXHAUSTED (-1012)
#define QST_RC_BAD_STREAM_COUNT (-1013)
#define QST_RC_BITS_UNSUPPORTED (-1014)
#define QST_RC_CLOSE_FAILED (-1100)
#define QST_RC_OPEN_FAILED (-1101)
#define QST_RC_WRITE_FAILED (-1102)
#define QST_RC_READ_FAILED (-1103)
#define QST_RC_BAD_IMAGE_FILE (-1110)
#define QST_RC_REFILL_BAD_COUNT (-1120)
#define QST_RC_REFILL_EMPTY (-1121)
#define QST_RC_ABSTRACT_KIND_MISMATCH (-1122)
#define QST_RC_NO_RDRAND (-1130)
#define QST_RC_RDRAND_RETRIES (-1131)
#define QST_RC_NO_AESNI (-1140)
#define QST_RC_BAD_PROBABILITIES (-1150)
#define QST_RC_BAD_IMAGE_MEMORY (-1200)
#define QST_RC_RODATA_NOT_FOUND (-3000)
#define QST_RC_RODATA_TABLE_FULL (-3001)

/* ------------------------------------------------------------------------
 * Generator ids
 *
 * An id at or above 0x100000 names member (id & QST_BRNG_MEMBER_MASK) of
 * registry row (id >> QST_BRNG_ROW_SHIFT) - 1 of __RegBrngsNew.  Smaller ids
 * name rows of the older table __RegBrngs: 0 to 3 are MCG31M1, R250,
 * MRG32K3A and MCG59, 4 + m is WH member m (m < 273), 277 Sobol and 278
 * Niederreiter.  Negative ids and the older table's rows 279 and 280 name
 * nothing.
 * ------------------------------------------------------------------------ */
#define QST_BRNG_ROW_SHIFT 20
#define QST_BRNG_MEMBER_MASK 0xfffff
#define QST_BRNG_MCG31M1 0x100000
#define QST_BRNG_R250 0x200000
#define QST_BRNG_MRG32K3A 0x300000
#define QST_BRNG_MCG59 0x400000
#define QST_BRNG_WH 0x500000
#define QST_BRNG_SOBOL 0x600000
#define QST_BRNG_NIEDERR 0x700000
#define QST_BRNG_MT19937 0x800000
#define QST_BRNG_MT2203 0x900000
#define QST_BRNG_IABSTRACT 0xa00000
#define QST_BRNG_DABSTRACT 0xb00000
#define QST_BRNG_SABSTRACT 0xc00000
#define QST_BRNG_SFMT19937 0xd00000
#define QST_BRNG_TRNG 0xe00000
#define QST_BRNG_ARS5 0xf00000
#define QST_BRNG_PHILOX4X32X10 0x1000000

#define QST_REGISTRY_CAPACITY 512
#define QST_OLD_REGISTRY_ROWS 281

/* Methods of a generator's initialisation routine. */
#define QST_INITSTREAM_SEED 0           /* n 32-bit seed words at params */
#define QST_INITSTREAM_LEAPFROG 1       /* n streams, params -> 32-bit index k < n */
#define QST_INITSTREAM_SKIP 2           /* params -> unsigned 64-bit count */
#define QST_INITSTREAM_SKIP_MULTIWORD 3 /* n unsigned 64-bit words, least significant first */

/* ------------------------------------------------------------------------
 * Records
 * ------------------------------------------------------------------------ */
typedef struct QstStreamChunk QstStreamChunk;

/* The 16-byte stream header.  The generator's state follows it directly, at
   QST_STREAM_HEADER_BYTES from the start of the record. */
typedef struct QstStreamState {
  int32_t brng;           /* generator id as given at creation */
  uint8_t kindTag;        /* CVN_KIND_STREAM (1) */
  uint8_t reservedByte;   /* 0 */
  int16_t reservedShort;  /* 0 */
  QstStreamChunk *chunks; /* newest chunk first, NULL when none */
} QstStreamState;

#define QST_STREAM_HEADER_BYTES 16
#define CVN_KIND_STREAM 1

typedef int (*QstInitStreamFunction)(int method, QstStreamState *stream, int n, const void *params);
typedef int (*QstsBRngFunction)(QstStreamState *stream, int n, float *r, float a, float b);
typedef int (*QstdBRngFunction)(QstStreamState *stream, int n, double *r, double a, double b);
typedef int (*QstiBRngFunction)(QstStreamState *stream, int n, unsigned *r);

/* One registry row. */
typedef struct QstBrngProperties {
  int32_t stateBytes; /* whole stream record, header included (at least 16) */
  int32_t seedWords;
  int32_t hasZero;   /* 1 when an output word can be 0 */
  int32_t wordBytes; /* 4, 8 or 16 */
  int32_t bits;      /* significant bits per output word */
  QstInitStreamFunction initStream;
  QstsBRngFunction sBRng;
  QstdBRngFunction dBRng;
  QstiBRngFunction iBRng;
} QstBrngProperties;

/* Share id of the shared read-only data table; all zero means none. */
typedef struct QstGlobRODataTableEntryId {
  uint64_t stamp; /* time-stamp counter when the id was made */
  uint64_t owner; /* address of the block the id was made for */
} QstGlobRODataTableEntryId;

typedef struct QstGlobRODataTableEntry {
  QstGlobRODataTableEntryId id;
  int32_t refs; /* chunks that use the data */
  void *data;   /* owned by the entry */
} QstGlobRODataTableEntry;

#define QST_RODATA_TABLE_CAPACITY 128

struct QstStreamChunk {
  uint32_t id;
  int32_t size; /* bytes of data */
  void *data;
  QstStreamChunk *next;
  QstGlobRODataTableEntryId shareId; /* zero: the chunk owns its data */
};

/* Chunk ids. */
#define QST_CHUNK_GAUSS_S_PAIR 1
#define QST_CHUNK_GAUSS_D_PAIR 2
#define QST_CHUNK_POISSON_SETUP 3
#define QST_CHUNK_NEGBINOMIAL_SETUP 4
#define QST_CHUNK_BINOMIAL_SETUP 5
#define QST_CHUNK_HYPERGEOMETRIC_SETUP 6
#define QST_CHUNK_GAMMA_D_SETUP 7
#define QST_CHUNK_GAMMA_S_SETUP 8
#define QST_CHUNK_SOBOL_DIRECTIONS 9
#define QST_CHUNK_NIEDERR_TABLE 10
#define QST_CHUNK_SOBOL_AUX 13
#define QST_CHUNK_MCG_POWERS 14

/* The saved-stream header (version 2), 24 bytes, little-endian.  It is
   followed by stateSize bytes of generator state and chunkCount chunk
   records: u32 id, 16-byte share id (u64 stamp, u64 owner), i32 size, then
   size bytes of data, in the order of the stream's chunk list. */
typedef struct QstSavedStreamHeader {
  uint8_t version; /* QST_SAVED_STREAM_VERSION */
  uint8_t reserved0[3];
  char magic[3]; /* "RNG" */
  uint8_t reserved1;
  uint16_t headerSize; /* 24 */
  uint16_t reserved2;
  int32_t stateSize; /* the generator's stateBytes - 16 */
  uint16_t chunkCount;
  uint16_t reserved3;
  int32_t brng;
} QstSavedStreamHeader;

#define QST_SAVED_STREAM_VERSION 2
#define QST_SAVED_STREAM_HEADER 24
#define QST_SAVED_STREAM_OLD_HEADER 20
#define QST_SAVED_CHUNK_RECORD 24

/* Generator states (after the stream header). */
typedef struct QstMcg31m1State {
  uint32_t x;    /* next value, 1 to 2^31 - 2 */
  uint32_t mult; /* 1 to 2^31 - 2 */
} QstMcg31m1State;

typedef struct QstMcg59State {
  uint64_t x;    /* next value, 1 to 2^59 - 1 */
  uint64_t mult; /* odd, below 2^59 */
} QstMcg59State;

/* Data of chunk QST_CHUNK_MCG_POWERS (AVX2 build only), 352 bytes. */
typedef struct QstMcgPowers {
  uint32_t kind; /* 0 MCG31M1, 1 MCG59 */
  uint8_t reserved0[28];
  uint64_t lanes[4];     /* x, x mult, x mult^2, x mult^3 */
  uint64_t powers[8][4]; /* group g: mult^(4(g + 1)), four times */
  uint8_t reserved1[32];
} QstMcgPowers;

#define QST_MCG_POWERS_BYTES 352

/* ------------------------------------------------------------------------
 * Registry
 * ------------------------------------------------------------------------ */
/* 16 built-in rows, then the rows added by __qstRegisterBrng.  Read the
   tables at the address the host hands out (cvn_core_symbol): the library
   binds its own references to its own definitions, so a copy that a program
   linked directly against one build makes of them (a copy relocation) does
   not see later registrations. */
extern QstBrngProperties __RegBrngsNew[QST_REGISTRY_CAPACITY];
/* The older table, for ids below 0x100000 (read only). */
extern const QstBrngProperties __RegBrngs[QST_OLD_REGISTRY_ROWS];

/* Appends a row and returns its id ((row + 1) << 20), or QST_RC_BAD_STATE_SIZE
   (stateBytes below 16), QST_RC_BAD_WORD_SIZE, QST_RC_BAD_SEED_COUNT,
   QST_RC_BAD_BIT_COUNT, QST_RC_NULL_POINTER (a null function) or
   QST_RC_NO_MEMORY (all QST_REGISTRY_CAPACITY rows used).  Not thread-safe:
   register before streams are used on several threads. */
int __qstRegisterBrng(const QstBrngProperties *props);
/* Copies the row of id into out; QST_RC_BAD_GENERATOR_ID leaves out alone. */
int __qstGetBrngProperties(int id, QstBrngProperties *out);
int __qstGetNumRegBrngs(void);

/* Processor tests: 1 or 0. */
int __qstCPUisAES(void);
int __qstCPUisRDRAND(void);
int __qstCPUisVAES(void);

/* ------------------------------------------------------------------------
 * Streams
 * ------------------------------------------------------------------------ */
/* Creates and seeds a stream from n seed words (a null seeds pointer or
   n <= 0 counts as no words, status 0).  *stream is untouched when id is
   refused, NULL when memory runs out, and holds the record even when seeding
   fails (delete it). */
int __qstNewStreamEx(QstStreamState **stream, int id, int n, const unsigned *seeds);
/* Releases the stream and its chunks; *stream becomes NULL.  Returns 0, also
   when *stream is NULL already (nothing to release). */
int __qstDeleteStream(QstStreamState **stream);
/* An exact copy, chunks included (in reverse order). */
int __qstCopyStream(QstStreamState **copy, const QstStreamState *source);
/* Makes destination's state and chunks equal to source's; both streams must
   be of the same generator (same row and member), else
   QST_RC_BAD_GENERATOR_ID and nothing changes. */
int __qstCopyStreamState(QstStreamState *destination, const QstStreamState *source);
/* Turns the stream into the k-th of nstreams interleaved streams; needs
   0 <= k < nstreams, else QST_RC_BAD_STREAM_COUNT.  MCG31M1, MCG59 and WH
   leapfrog; Sobol and Niederreiter take nstreams QST_QRNG_LEAPFROG_PICK only
   (coordinate k); the others return QST_RC_NO_LEAPFROG. */
int __qstLeapfrogStream(QstStreamState *stream, int k, int nstreams);
/* As if nskip output words had been drawn.  R250, MT2203 and TRNG return
   QST_RC_NO_SKIP; Sobol and Niederreiter count values of whole points (see
   there).  The extended form takes a count of n 64-bit words, least
   significant first: MRG32K3A, ARS5 and PHILOX4X32X10 only, the others
   return QST_RC_NO_SKIP_MULTIWORD (also for n = 1). */
int __qstSkipAheadStream(QstStreamState *stream, unsigned long long nskip);
int __qstSkipAheadStreamEx(QstStreamState *stream, int n, const unsigned long long *nskip);

/* ------------------------------------------------------------------------
 * Chunks and the shared read-only data table
 * ------------------------------------------------------------------------ */
/* Pushes a chunk at the head of the list.  With a null or zero share id the
   chunk owns data.  With a share id that names an entry of the shared table
   the chunk uses the entry's data and data stays the caller's; with a new
   share id the entry is created and owns data (while the table has fewer
   than 127 entries; otherwise the chunk becomes private). */
int __qstAddChunk(QstStreamState *stream, uint32_t id, const QstGlobRODataTableEntryId *shareId, void *data,
                  int32_t size);
void *__qstSearchChunk(const QstStreamState *stream, uint32_t id);
int __qstGetNumChunks(const QstStreamState *stream);
void __qstDeleteChunksById(QstStreamState *stream, uint32_t id);
void __qstDeleteChunks(QstStreamState *stream);
int __qstCopyChunks(QstStreamState *destination, const QstStreamState *source);

int __qstGenerateNewGlobalRODataTableEntryId(QstGlobRODataTableEntryId *out, const void *data);
int __qstFindGlobRODataTableEntry(QstGlobRODataTableEntry **out, const QstGlobRODataTableEntryId *id);
int __qstCreateGlobRODataTableEntry(QstGlobRODataTableEntry **out, const QstGlobRODataTableEntryId *id,
                                    void *data);
void __qstRegisterGlobRODataReference(QstStreamChunk *chunk, const QstGlobRODataTableEntryId *id);
void __qstUnregisterGlobRODataReference(const QstGlobRODataTableEntryId *id);

/* ------------------------------------------------------------------------
 * Saving and loading
 * ------------------------------------------------------------------------ */
/* Bytes of the stream's image: 24 + stateBytes - 16 + the sum over chunks of
   (24 + size). */
int __qstGetStreamSize(const QstStreamState *stream);
/* File routines: with len >= 0 the first len bytes of name are the file name
   (name need not be terminated), with len < 0 name is a terminated string. */
int __qstSaveStreamF(const QstStreamState *stream, const char *name, int len);
int __qstLoadStreamF(QstStreamState **stream, const char *name, int len);
/* buffer must hold __qstGetStreamSize(stream) bytes. */
int __qstSaveStreamM(const QstStreamState *stream, char *buffer);
/* Creates a stream from the image at buffer.  There is no length argument:
   the caller's buffer must hold the whole image, every byte that its header
   and chunk records say it has.  Everything the image says about itself is
   checked (marks, id, sizes, the generator's state, chunk sizes), and an
   image that fails is refused with QST_RC_BAD_IMAGE_MEMORY.  A state the
   generator cannot be in is refused, and so is one from which it could give
   only zeros: an MCG, MRG32K3A or WH value of zero, an R250 ring of zeros, a
   twister block whose bits the recurrence reads are all zero, an SFMT19937
   block of zeros, MT2203 constants that are not the member's.  Both loaders
   check the same.  *stream is NULL after every failure.  The chunk records
   are attached in their order, each at the head of the list: the loaded
   stream's chunks are in the reverse order of the saved stream's, so saving
   it again gives an image with the chunk records the other way round (the
   stream behaves alike). */
int __qstLoadStreamM(QstStreamState **stream, const char *buffer);

/* ------------------------------------------------------------------------
 * MCG31M1: x <- 1132489760 x mod (2^31 - 1), 32-bit words of 31 bits
 * ------------------------------------------------------------------------ */
int __qstBRngMCG31M1InitStream(int method, QstStreamState *stream, int n, const void *params);
int __qstiBRngMCG31M1(QstStreamState *stream, int n, unsigned *r);
int __qstsBRngMCG31M1(QstStreamState *stream, int n, float *r, float a, float b);
int __qstdBRngMCG31M1(QstStreamState *stream, int n, double *r, double a, double b);
unsigned __qstiPowMod2P31M1(unsigned base, unsigned long long e);

/* ------------------------------------------------------------------------
 * MCG59: x <- 13^13 x mod 2^59, 64-bit words (low half first) of 59 bits
 * ------------------------------------------------------------------------ */
int __qstBRngMCG59InitStream(int method, QstStreamState *stream, int n, const void *params);
/* Each value, of any type, takes one 8-byte word: for n words the integer
   routine fills 2n unsigned values, each word's low half first. */
int __qstiBRngMCG59(QstStreamState *stream, int n, unsigned *r);
int __qstsBRngMCG59(QstStreamState *stream, int n, float *r, float a, float b);
int __qstdBRngMCG59(QstStreamState *stream, int n, double *r, double a, double b);
unsigned long long __qstiPowMod2P59(unsigned long long base, unsigned long long e);

/* ------------------------------------------------------------------------
 * Quasi-random generators: Sobol (QST_BRNG_SOBOL) and Niederreiter
 * (QST_BRNG_NIEDERR) in base 2, points in Gray-code order from point 1.
 *
 * The state (after the stream header) begins with QstQrngState; byte 32 of
 * the state (64 of the record) holds the point and the inline direction
 * tables, at most QST_SOBOL_INLINE_DIMS or QST_NIEDERR_INLINE_DIMS
 * dimensions.  Caller-given tables may instead live in the chunks
 * QST_CHUNK_SOBOL_DIRECTIONS (shared between copies) and QST_CHUNK_SOBOL_AUX,
 * or QST_CHUNK_NIEDERR_TABLE.
 *
 * Seed words (method QST_INITSTREAM_SEED): word 0 the number of dimensions;
 * word 1 QST_QRNG_PARAMS_GIVEN when caller tables follow; word 2 the kind
 * of those tables; then the tables (direction numbers, kind
 * QST_QRNG_GIVEN_DIRECTIONS: dimension-major, 32 words a dimension, v[d][j]
 * at word 3 + 32 d + j, bit 31 the first binary digit).  Words that do not
 * describe usable tables select the default tables; a dimension count they
 * do not cover (below 1, above QST_SOBOL_INLINE_DIMS or
 * QST_NIEDERR_INLINE_DIMS) then gives one dimension, and the stream is still
 * made without a status.
 * Leapfrog with QST_QRNG_LEAPFROG_PICK streams picks coordinate k.
 * Skip-ahead counts values of whole points, a picked stream's too: on d
 * dimensions a skip of h moves h / d points (the remainder is kept for the
 * next skip).  The point index stays below 2^32 - 1: a skip that would reach
 * it (h / d >= 2^32 - 1 - pointIndex, any h from (2^32 - 2) d on) returns
 * QST_RC_NO_SKIP and leaves the stream as it was.  The generators return 0
 * or QST_RC_QRNG_COUNTER_EXHAUSTED (nothing written) when pointIndex + n
 * would pass 2^32 - 1; n counts values, not points, so the last whole point
 * of d coordinates is point 2^32 - 1 - d.  n <= 0 writes nothing.
 * ------------------------------------------------------------------------ */
typedef struct QstQrngState {
  uint32_t pointIndex;    /* Gray-code index of the stored point, from 1 */
  int32_t dims;           /* coordinates per point, at least 1 */
  int32_t pickedDim;      /* -1: whole points; k: only coordinate k */
  uint32_t pendingCoords; /* last coordinates of the stored point still due */
} QstQrngState;

#define QST_SOBOL_INLINE_DIMS 40
#define QST_NIEDERR_INLINE_DIMS 318
#define QST_QRNG_PARAMS_GIVEN 1
#define QST_QRNG_GIVEN_POLYNOMIALS 1
#define QST_QRNG_GIVEN_INITIAL_NUMBERS 2
#define QST_QRNG_GIVEN_DIRECTIONS 4
#define QST_QRNG_GIVEN_FIRST_DIMENSION 8
#define QST_QRNG_LEAPFROG_PICK 0x7fffffff

int __qstBRngSobolInitStream(int method, QstStreamState *stream, int n, const void *params);
int __qstiBRngSobol(QstStreamState *stream, int n, unsigned *r);
int __qstsBRngSobol(QstStreamState *stream, int n, float *r, float a, float b);
int __qstdBRngSobol(QstStreamState *stream, int n, double *r, double a, double b);
int __qstBRngNiederrInitStream(int method, QstStreamState *stream, int n, const void *params);
int __qstiBRngNiederr(QstStreamState *stream, int n, unsigned *r);
int __qstsBRngNiederr(QstStreamState *stream, int n, float *r, float a, float b);
int __qstdBRngNiederr(QstStreamState *stream, int n, double *r, double a, double b);

/* ------------------------------------------------------------------------
 * MRG32K3A: two third-order recurrences modulo m1 = 2^32 - 209 and
 * m2 = 2^32 - 22853, combined by a difference modulo m1: 1 to m1 in the AVX2
 * build, 0 to m1 - 1 in the compatible build, which differ only where the
 * two components agree (m1 and 0; a double on [0, 1) is then 1 and 0)
 * ------------------------------------------------------------------------ */
typedef struct QstMrg32k3aState {
  uint32_t x1[3]; /* oldest first, each below m1, not all zero */
  uint32_t x2[3]; /* oldest first, each below m2, not all zero */
} QstMrg32k3aState;

int __qstBRngMRG32K3AInitStream(int method, QstStreamState *stream, int n, const void *params);
int __qstiBRngMRG32K3A(QstStreamState *stream, int n, unsigned *r);
int __qstsBRngMRG32K3A(QstStreamState *stream, int n, float *r, float a, float b);
int __qstdBRngMRG32K3A(QstStreamState *stream, int n, double *r, double a, double b);
/* v (three residues, oldest first) becomes S^k v mod m, S the companion
   matrix of the coefficient row c (c[0] multiplies the newest value). */
void __qstiVect3PowMod(uint32_t *v, const uint32_t *c, uint32_t m, unsigned long long k);
/* v becomes S1^K v mod m1 (S2^K v mod m2) for the count K of n 64-bit words
   (least significant first); T[j] is S^(2^j) as nine row-major entries. */
void __qstiVect3PowArrayMod_M1(uint32_t *v, int n, const unsigned long long *k, const uint32_t *t);
void __qstiVect3PowArrayMod_M2(uint32_t *v, int n, const unsigned long long *k, const uint32_t *t);
/* The general multi-word form; QST_RC_NO_MEMORY leaves v unchanged. */
int __qstiVect3PowArrayMod(uint32_t *v, const uint32_t *c, uint32_t m, int n, const unsigned long long *k);
/* S1^(2^j) and S2^(2^j), j = 0 to 192, nine row-major entries each. */
extern const uint32_t __qstMrg32k3aPow2Table_M1[193 * 9];
extern const uint32_t __qstMrg32k3aPow2Table_M2[193 * 9];

/* ------------------------------------------------------------------------
 * R250: x[n] = x[n-250] XOR x[n-147] over a ring of 250 words.  250 seed
 * words or more fill the ring as they are, unless all 250 are zero (a ring
 * that gives only zeros): those seed as the one word 0 does, like no words.
 * ------------------------------------------------------------------------ */
typedef struct QstR250State {
  uint32_t w[250];
  uint32_t current; /* oldest word, the next to be replaced, below 250 */
  uint32_t partner; /* (current + 103) mod 250 */
} QstR250State;

int __qstBRngR250InitStream(int method, QstStreamState *stream, int n, const void *params);
int __qstiBRngR250(QstStreamState *stream, int n, unsigned *r);
int __qstsBRngR250(QstStreamState *stream, int n, float *r, float a, float b);
int __qstdBRngR250(QstStreamState *stream, int n, double *r, double a, double b);

/* ------------------------------------------------------------------------
 * WH: 273 Wichmann-Hill generators, four congruential components each;
 * integer output words are 16 bytes (the four component values)
 * ------------------------------------------------------------------------ */
typedef struct QstWhState {
  uint32_t x[4];    /* 1 <= x[i] < m[i] */
  uint32_t mult[4]; /* 1 <= mult[i] < m[i] */
} QstWhState;

#define QST_WH_MEMBERS 273
int __qstBRngWHInitStream(int method, QstStreamState *stream, int n, const void *params);
/* Each value, of any type, takes one 16-byte word (a step): for n words the
   integer routine fills 4n unsigned values, the four component values of
   each step. */
int __qstiBRngWH(QstStreamState *stream, int n, unsigned *r);
int __qstsBRngWH(QstStreamState *stream, int n, float *r, float a, float b);
int __qstdBRngWH(QstStreamState *stream, int n, double *r, double a, double b);
/* a^e mod m. */
uint32_t __qstiPowMod(uint32_t a, unsigned long long e, uint32_t m);
/* Per member: four prime moduli (descending), the initial multipliers and
   the doubles nearest to 1/m. */
extern const uint32_t __qstWhModuli[QST_WH_MEMBERS][4];
extern const uint8_t __qstWhMultipliers[QST_WH_MEMBERS][4];
extern const double __qstWhReciprocals[QST_WH_MEMBERS][4];

/* ------------------------------------------------------------------------
 * MT19937 and the MT2203 family (6024 members): Mersenne twisters
 * ------------------------------------------------------------------------ */
typedef struct QstMt19937State {
  uint32_t words[624]; /* the current block of raw words */
  int32_t position;    /* words of the block delivered, 0 to 624 */
  uint32_t reserved;
} QstMt19937State;

typedef struct QstMt2203State {
  uint32_t words[69];
  int32_t position; /* 0 to 69 */
  uint32_t matrixA, maskB, maskC;
  uint32_t reserved;
} QstMt2203State;

#define QST_MT2203_MEMBERS 6024
int __qstBRngMT19937InitStream(int method, QstStreamState *stream, int n, const void *params);
int __qstiBRngMT19937(QstStreamState *stream, int n, unsigned *r);
int __qstsBRngMT19937(QstStreamState *stream, int n, float *r, float a, float b);
int __qstdBRngMT19937(QstStreamState *stream, int n, double *r, double a, double b);
int __qstBRngMT2203InitStream(int method, QstStreamState *stream, int n, const void *params);
int __qstiBRngMT2203(QstStreamState *stream, int n, unsigned *r);
int __qstsBRngMT2203(QstStreamState *stream, int n, float *r, float a, float b);
int __qstdBRngMT2203(QstStreamState *stream, int n, double *r, double a, double b);
/* matrixA, maskB, maskC of every member. */
extern const uint32_t __qstMT2203Params[QST_MT2203_MEMBERS][3];

/* ------------------------------------------------------------------------
 * SFMT19937: the SIMD-oriented Mersenne twister, 156 words of 128 bits
 * ------------------------------------------------------------------------ */
typedef struct QstSfmtState {
  uint32_t words[624];   /* 128-bit word i is words 4i (lowest) to 4i + 3 */
  int32_t position;      /* next unread word, a multiple of 4, 0 to 624 */
  uint32_t leftover[3];  /* the rest of the 128-bit word before position */
  int32_t leftoverUsed;  /* leftover words returned */
  int32_t leftoverCount; /* leftover words held, 0 to 3 */
} QstSfmtState;

int __qstBRngSFMT19937InitStream(int method, QstStreamState *stream, int n, const void *params);
int __qstiBRngSFMT19937(QstStreamState *stream, int n, unsigned *r);
int __qstsBRngSFMT19937(QstStreamState *stream, int n, float *r, float a, float b);
int __qstdBRngSFMT19937(QstStreamState *stream, int n, double *r, double a, double b);

/* ------------------------------------------------------------------------
 * Jump-ahead of generators linear over GF(2): x^n modulo the characteristic
 * polynomial P, and its evaluation at the generator's step
 * ------------------------------------------------------------------------ */
/* x^n mod P into rem (2 remWords words of working room; the remainder in
   the low words).  n is taken as an unsigned 64-bit count.  0 or
   QST_RC_NO_MEMORY. */
int __qstPolyRem(long long n, long long degree, int termCount, const int32_t *terms, int remWords,
                 uint32_t *rem);
typedef void (*QstJumpClear)(QstStreamState *work);
typedef void (*QstJumpAdd)(QstStreamState *dst, const QstStreamState *src, int ignored);
typedef void (*QstJumpCopy)(QstStreamState *dst, const QstStreamState *src, int ignored);
typedef void (*QstJumpStep)(QstStreamState *work);
typedef void (*QstJumpStore)(QstStreamState *stream, const QstStreamState *work, int r);
typedef int (*QstJumpPrepare)(QstStreamState *stream, unsigned long long *nskip, int *r);
int __qst_SkipAheadHorner(QstStreamState *stream, QstJumpClear clear, QstJumpAdd add, QstJumpCopy copy,
                          QstJumpStep step, QstJumpStore store, QstJumpPrepare prepare,
                          unsigned long long nskip, int remWords, int degree, int workBytes, int termCount,
                          const int32_t *terms);
int __qst_SkipAheadSWin(QstStreamState *stream, QstJumpClear clear, QstJumpAdd add, QstJumpCopy copy,
                        QstJumpStep step, QstJumpStore store, QstJumpPrepare prepare, unsigned long long nskip,
                        int remWords, int degree, int workBytes, int termCount, const int32_t *terms);
/* Exponents of the non-zero terms, ascending (the last is the degree). */
extern const int32_t __qstMT19937CharPoly[135];
extern const int32_t __qstSFMT19937CharPoly[6711];

/* ------------------------------------------------------------------------
 * Abstract streams: numbers from the caller's buffer, refilled by the
 * caller's callback
 * ------------------------------------------------------------------------ */
/* Writes k numbers (0 < k <= *nmax) into the ring buffer from *idx on and
   returns k; at least *nmin satisfy the request, fewer are asked again.  A
   return of 0 fails the request with QST_RC_REFILL_EMPTY; a negative one
   (the callback's own error) or one above *nmax with
   QST_RC_REFILL_BAD_COUNT. */
typedef int (*QstiRefillCallback)(QstStreamState *stream, int *size, uint32_t *buffer, int *nmin, int *nmax,
                                  int *idx);
typedef int (*QstdRefillCallback)(QstStreamState *stream, int *size, double *buffer, int *nmin, int *nmax,
                                  int *idx);
typedef int (*QstsRefillCallback)(QstStreamState *stream, int *size, float *buffer, int *nmin, int *nmax,
                                  int *idx);
/* n numbers in buffer (n > 0); the double and float kinds take numbers in
   [a, b) with a < b.  QST_RC_BAD_ARGUMENT for anything else.  A new stream
   counts its buffer as delivered: the first request calls the callback
   before any of the buffer's numbers is handed out. */
int __qstiNewAbstractStream(QstStreamState **stream, int n, uint32_t *buffer, QstiRefillCallback callback);
int __qstdNewAbstractStream(QstStreamState **stream, int n, double *buffer, double a, double b,
                            QstdRefillCallback callback);
int __qstsNewAbstractStream(QstStreamState **stream, int n, float *buffer, float a, float b,
                            QstsRefillCallback callback);
int __qstBRngiAbstractInitStream(int method, QstStreamState *stream, int n, const void *params);
int __qstBRngdAbstractInitStream(int method, QstStreamState *stream, int n, const void *params);
int __qstBRngsAbstractInitStream(int method, QstStreamState *stream, int n, const void *params);
int __qstiBRngiAbstract(QstStreamState *stream, int n, unsigned *r);
int __qstdBRngdAbstract(QstStreamState *stream, int n, double *r, double a, double b);
int __qstsBRngsAbstract(QstStreamState *stream, int n, float *r, float a, float b);
/* Output of the other types: QST_RC_ABSTRACT_KIND_MISMATCH. */
int __qstsBRngiAbstract(QstStreamState *stream, int n, float *r, float a, float b);
int __qstdBRngiAbstract(QstStreamState *stream, int n, double *r, double a, double b);
int __qstiBRngdAbstract(QstStreamState *stream, int n, unsigned *r);
int __qstsBRngdAbstract(QstStreamState *stream, int n, float *r, float a, float b);
int __qstiBRngsAbstract(QstStreamState *stream, int n, unsigned *r);
int __qstdBRngsAbstract(QstStreamState *stream, int n, double *r, double a, double b);

/* ------------------------------------------------------------------------
 * TRNG: the processor's RDRAND (QST_RC_NO_RDRAND without it)
 * ------------------------------------------------------------------------ */
typedef struct QstTrngState {
  uint32_t reserved;
  uint32_t retryLimit; /* attempts per value */
} QstTrngState;

#define QST_TRNG_DEFAULT_RETRIES 10
int __qstBRngTRNGInitStream(int method, QstStreamState *stream, int n, const void *params);
int __qstiBRngTRNG(QstStreamState *stream, int n, unsigned *r);
int __qstsBRngTRNG(QstStreamState *stream, int n, float *r, float a, float b);
int __qstdBRngTRNG(QstStreamState *stream, int n, double *r, double a, double b);

/* ------------------------------------------------------------------------
 * ARS5 (AES rounds, QST_RC_NO_AESNI without AES-NI) and PHILOX4X32X10:
 * counter-based generators, four words per 128-bit counter value
 * ------------------------------------------------------------------------ */
typedef struct QstArs5State {
  uint32_t key[4];
  uint32_t counter[4]; /* of the next block to compute, word 0 lowest */
  uint32_t pending;    /* words of block still to deliver, 0 to 4 */
  uint32_t block[4];
  uint32_t spare;
} QstArs5State;

typedef struct QstPhiloxState {
  uint32_t key[2];
  uint32_t counter[4];
  uint32_t pending; /* 0 to 3 */
  uint32_t block[4];
  uint32_t spare;
} QstPhiloxState;

int __qstBRngARS5InitStream(int method, QstStreamState *stream, int n, const void *params);
int __qstiBRngARS5(QstStreamState *stream, int n, unsigned *r);
int __qstsBRngARS5(QstStreamState *stream, int n, float *r, float a, float b);
int __qstdBRngARS5(QstStreamState *stream, int n, double *r, double a, double b);
int __qstBRngPHILOX4X32X10InitStream(int method, QstStreamState *stream, int n, const void *params);
int __qstiBRngPHILOX4X32X10(QstStreamState *stream, int n, unsigned *r);
int __qstsBRngPHILOX4X32X10(QstStreamState *stream, int n, float *r, float a, float b);
int __qstdBRngPHILOX4X32X10(QstStreamState *stream, int n, double *r, double a, double b);

/* ------------------------------------------------------------------------
 * Distributions: n variates from a stream into r.
 *
 * Every routine takes (method, stream, n, r, parameters...) and returns
 * QST_RC_OK or a negative status: the first failing status of the stream's
 * generator, or one of the codes below.  Set-up data that is costly to make
 * is kept on the stream as chunks 1 to 8 (see the chunk ids) and goes with
 * the stream when it is copied or saved.  Uniform numbers come from the
 * generator's float or double output; transforms call the vector-math
 * kernels, with a logarithm of 0 made finite where a routine says so.  A
 * kernel element that fails leaves its status in the thread's
 * _xelGetErrStatus (the call's own status stays 0): a logarithm of a
 * uniform 0 (2), exponentials that overflow (3) or underflow (4), as gamma
 * and beta variates of small shapes do.
 *
 * Refusals: QST_RC_NULL_POINTER for a null stream, a null r with n > 0 or
 * a null array the routine reads (checked first), QST_RC_BAD_METHOD_CODE
 * for a method code a routine does not have, QST_RC_BAD_ARGUMENT for
 * parameters under which a routine could not finish (named with each
 * routine), QST_RC_BAD_PROBABILITIES for multinomial probabilities,
 * QST_RC_BITS_UNSUPPORTED for _qstiRngUniformBits32 and Bits64 of every
 * generator but MCG59, MT19937, MT2203, SFMT19937, TRNG, ARS5 and
 * PHILOX4X32X10 (R250 included).  A refused call draws nothing.  Counts
 * that 32 bits cannot hold saturate at 2^31 - 1.
 *
 * The method argument: the Gaussian routines take QST_GAUSSIAN_ONE_PER_PAIR,
 * QST_GAUSSIAN_TWO_PER_PAIR or QST_GAUSSIAN_INVERSE (GaussianMV the same, for
 * its standard normals), _qstiRngPoisson QST_POISSON_REJECTION or
 * QST_POISSON_NORMAL; the lognormal routines use the two-per-pair Gaussian
 * for method 0 and the inverse one for any other.  Uniform, lognormal,
 * exponential, Weibull, Rayleigh, gamma and beta read only the bit
 * QST_METHOD_ACCURATE, which clamps results to the distribution's range;
 * every other routine ignores its method.
 * ------------------------------------------------------------------------ */
#define QST_METHOD_ACCURATE 0x40000000
#define QST_GAUSSIAN_ONE_PER_PAIR 0
#define QST_GAUSSIAN_TWO_PER_PAIR 1
#define QST_GAUSSIAN_INVERSE 2
#define QST_POISSON_REJECTION 0
#define QST_POISSON_NORMAL 1
#define QST_MV_FACTOR_FULL 0
#define QST_MV_FACTOR_PACKED 1
#define QST_MV_FACTOR_DIAGONAL 2

/* Continuous uniform on [a, b): a + (b - a) u for a fraction u made from
   one generator output, below 1 but for MCG59's top values and MRG32K3A's
   m1 in the AVX2 build.  Rounded to the output type a value can be b itself
   (docs/rng.md gives the outputs from which each generator's floats and
   doubles on [0, 1) are 1, such as an MT19937 word of 0xffffff80 or more
   for floats; a double on an interval narrow beside |a| or |b|), and above
   b where u is above 1 or u is 1 and b - a rounds up (MRG32K3A's m1 in the
   AVX2 build gives -1 + 2^-53 on [-3, -1)).  QST_METHOD_ACCURATE clamps
   every value into [a, b]: none outside, b included. */
int _qstsRngUniform(int method, QstStreamState *stream, int n, float *r, float a, float b);
int _qstdRngUniform(int method, QstStreamState *stream, int n, double *r, double a, double b);
/* Normal of mean a and deviation sigma by method 0, 1 or 2 (the bit
   QST_METHOD_ACCURATE is ignored). */
int _qstsRngGaussian(int method, QstStreamState *stream, int n, float *r, float a, float sigma);
int _qstdRngGaussian(int method, QstStreamState *stream, int n, double *r, double a, double sigma);
/* b + beta exp(N(a, sigma^2)). */
int _qstsRngLognormal(int method, QstStreamState *stream, int n, float *r, float a, float sigma, float b,
                      float beta);
int _qstdRngLognormal(int method, QstStreamState *stream, int n, double *r, double a, double sigma,
                      double b, double beta);
/* n vectors a + T z of dimension dimen, T lower triangular stored as
   mstorage says (QST_RC_BAD_ARGUMENT for another code from dimen 2 on, or
   dimen < 1).
   Vector j is r[j dimen] to r[j dimen + dimen - 1], z standard normal, and
   the storage codes are
   QST_MV_FACTOR_FULL    dimen x dimen, T[i][k] at t[i dimen + k] (row by
                         row; the entries above the diagonal are not read);
   QST_MV_FACTOR_PACKED  the lower triangle column by column, T[i][k] at
                         t[i + k (2 dimen - k - 1) / 2]: T00, T10, T20, T11,
                         T21, T22 for dimen 3;
   QST_MV_FACTOR_DIAGONAL  dimen reals, T[i][i] at t[i].
   With dimen 1 the call is the Gaussian of mean a[0] and deviation t[0]
   (T00 in every storage), and mstorage is not read. */
int _qstsRngGaussianMV(int method, QstStreamState *stream, int n, float *r, int dimen, int mstorage,
                       const float *a, const float *t);
int _qstdRngGaussianMV(int method, QstStreamState *stream, int n, double *r, int dimen, int mstorage,
                       const double *a, const double *t);
int _qstsRngExponential(int method, QstStreamState *stream, int n, float *r, float a, float beta);
int _qstdRngExponential(int method, QstStreamState *stream, int n, double *r, double a, double beta);
int _qstsRngLaplace(int method, QstStreamState *stream, int n, float *r, float a, float beta);
int _qstdRngLaplace(int method, QstStreamState *stream, int n, double *r, double a, double beta);
int _qstsRngWeibull(int method, QstStreamState *stream, int n, float *r, float alpha, float a, float beta);
int _qstdRngWeibull(int method, QstStreamState *stream, int n, double *r, double alpha, double a,
                    double beta);
int _qstsRngRayleigh(int method, QstStreamState *stream, int n, float *r, float a, float beta);
int _qstdRngRayleigh(int method, QstStreamState *stream, int n, double *r, double a, double beta);
int _qstsRngCauchy(int method, QstStreamState *stream, int n, float *r, float a, float beta);
int _qstdRngCauchy(int method, QstStreamState *stream, int n, double *r, double a, double beta);
int _qstsRngGumbel(int method, QstStreamState *stream, int n, float *r, float a, float beta);
int _qstdRngGumbel(int method, QstStreamState *stream, int n, double *r, double a, double beta);
/* Shape alpha (QST_RC_BAD_ARGUMENT for a negative or NaN shape). */
int _qstsRngGamma(int method, QstStreamState *stream, int n, float *r, float alpha, float a, float beta);
int _qstdRngGamma(int method, QstStreamState *stream, int n, double *r, double alpha, double a,
                  double beta);
int _qstsRngChiSquare(int method, QstStreamState *stream, int n, float *r, int v);
int _qstdRngChiSquare(int method, QstStreamState *stream, int n, double *r, int v);
/* Shapes p and q (QST_RC_BAD_ARGUMENT for a negative shape). */
int _qstsRngBeta(int method, QstStreamState *stream, int n, float *r, float p, float q, float a, float beta);
int _qstdRngBeta(int method, QstStreamState *stream, int n, double *r, double p, double q, double a,
                 double beta);
/* Integers of [a, b). */
int _qstiRngUniform(int method, QstStreamState *stream, int n, int *r, int a, int b);
/* The generator's raw output words: a call for n words fills n unsigned
   values, 2n for MCG59 (8-byte words), 4n for WH (16-byte words) and
   n wordBytes / 4 for a generator registered at run time (docs/rng.md gives
   each generator's). */
int _qstiRngUniformBits(int method, QstStreamState *stream, int n, unsigned *r);
int _qstiRngUniformBits32(int method, QstStreamState *stream, int n, unsigned *r);
int _qstiRngUniformBits64(int method, QstStreamState *stream, int n, unsigned long long *r);
/* 0 <= p <= 1, else QST_RC_BAD_ARGUMENT. */
int _qstiRngBernoulli(int method, QstStreamState *stream, int n, int *r, double p);
/* Failures before the first success: 0 < p <= 1 (QST_RC_BAD_ARGUMENT for
   any other p and NaN), down to the least subnormal p; p = 1 gives zeros. */
int _qstiRngGeometric(int method, QstStreamState *stream, int n, int *r, double p);
/* ntrial >= 0 and 0 <= p <= 1, else QST_RC_BAD_ARGUMENT. */
int _qstiRngBinomial(int method, QstStreamState *stream, int n, int *r, int ntrial, double p);
/* Both methods need lambda >= 0 (QST_RC_BAD_ARGUMENT for a negative or NaN
   mean); an infinite mean gives 2^31 - 1. */
int _qstiRngPoisson(int method, QstStreamState *stream, int n, int *r, double lambda);
/* Mean lambda[i] for variate i; every mean is checked as above before
   anything is drawn. */
int _qstiRngPoissonV(int method, QstStreamState *stream, int n, int *r, const double *lambda);
/* n vectors of k counts of ntrial trials (ntrial >= 0, else
   QST_RC_BAD_ARGUMENT) over outcomes of probabilities p[0] to p[k - 1]: k >= 1
   numbers of at least 0 summing to between 0.999 and 1.001, else
   QST_RC_BAD_PROBABILITIES; ntrial = 0 gives zeros without reading k or p.
   Every vector sums to ntrial; a sum of p below 1 leaves the rest to the
   last outcome of positive probability. */
int _qstiRngMultinomial(int method, QstStreamState *stream, int n, int *r, int ntrial, int k,
                        const double *p);
/* Population l, sample s, marked m: 1 <= l (up to 2^31 - 1), 0 <= s, m <= l,
   else QST_RC_BAD_ARGUMENT. */
int _qstiRngHypergeometric(int method, QstStreamState *stream, int n, int *r, int l, int s, int m);
int _qstiRngNegbinomial(int method, QstStreamState *stream, int n, int *r, double a, double p);

#ifdef __cplusplus
}
#endif

#endif /* CVN_RNG_H */
