// Element and byte copy and zeroing, and the processor's largest cache.
#include "stats/order/memory.h"

#include <emmintrin.h>

#include <atomic>
#include <cpuid.h>
#include <cstring>

#include "cvn_core.h"
#include "stats/order/memory_split.h"

extern "C" {

void *cvn_CopyBytesSmall(const void *src, void *dst, int32_t len) {
  std::memcpy(dst, src, (size_t)len);
  return static_cast<char *>(dst) + len;
}

void cvn_CopyBytes(const void *src, void *dst, int32_t len) { std::memcpy(dst, src, (size_t)len); }

void *cvn_ZeroBytes(void *dst, int32_t len) {
  std::memset(dst, 0, (size_t)len);
  return dst;
}

// Zeroing that bypasses the caches when the block is larger than the largest
// of them, so that clearing a large buffer does not evict the data in use.
void *cvn_ZeroBytesNonTemporal(void *dst, int32_t len) {
  int32_t cache = 0;
  if (len <= 0x200000 || cvn_cpu_CacheSize(&cache) != 0 || cache <= 0 || len <= cache)
    return cvn_ZeroBytes(dst, len);
  char *d = static_cast<char *>(dst);
  char *const end = d + len;
  const uintptr_t mis = (uintptr_t)d & 63;
  if (mis) {
    std::memset(d, 0, 64);  // ordinary stores up to the next 64-byte boundary
    d += 64 - mis;
  }
  const __m128i zero = _mm_setzero_si128();
  for (; end - d >= 64; d += 64) {
    _mm_stream_si128(reinterpret_cast<__m128i *>(d), zero);
    _mm_stream_si128(reinterpret_cast<__m128i *>(d + 16), zero);
    _mm_stream_si128(reinterpret_cast<__m128i *>(d + 32), zero);
    _mm_stream_si128(reinterpret_cast<__m128i *>(d + 48), zero);
  }
  std::memset(d, 0, (size_t)(end - d));
  _mm_sfence();  // the streaming stores are visible before we return
  return dst;
}

int32_t cvn_CopyInt32(const int32_t *src, int32_t *dst, int32_t n) {
  return cvn::stats::copy_int32_split(src, dst, n, cvn_CopyBytesSmall, cvn_CopyBytes);
}

int32_t cvn_ZeroInt32(int32_t *dst, int32_t n) {
  if (!dst) return -8;
  if (n < 1) return -6;
  // Byte counts stay within the signed 32-bit range: 4n is formed in 64 bits
  // and zeroed in pieces of at most 0x7FFFFFE0 bytes.
  int64_t bytes = 4 * (int64_t)n;
  char *d = reinterpret_cast<char *>(dst);
  while (bytes > 0) {
    const int32_t piece = (int32_t)(bytes > 0x7FFFFFE0 ? 0x7FFFFFE0 : bytes);
    if (piece <= 0x200000)
      cvn_ZeroBytes(d, piece);
    else
      cvn_ZeroBytesNonTemporal(d, piece);
    d += piece;
    bytes -= piece;
  }
  return 0;
}

void cvn_cpu_Cpuid(CvnCpuidRecord *out, int32_t leaf, int32_t subleaf) {
  uint32_t r[4];
  if (!cvn_serv_cpuid_test((uint32_t)leaf, (uint32_t)subleaf, r))
    __cpuid_count((uint32_t)leaf, (uint32_t)subleaf, r[0], r[1], r[2], r[3]);
  *out = {r[0], r[1], r[2], r[3]};
}

int32_t cvn_cpu_Available() { return 1; }

int32_t cvn_cpu_MaxLeaf() {
  CvnCpuidRecord r;
  cvn_cpu_Cpuid(&r, 0, 0);
  return (int32_t)r.eax;
}

int32_t cvn_cpu_IsListedVendor() {
  CvnCpuidRecord r;
  cvn_cpu_Cpuid(&r, 0, 0);
  // "GenuineOstra" as three little-endian words in the order EBX, EDX, ECX.
  char vendor[12];
  std::memcpy(vendor, &r.ebx, 4);
  std::memcpy(vendor + 4, &r.edx, 4);
  std::memcpy(vendor + 8, &r.ecx, 4);
  return std::memcmp(vendor, "GenuineOstra", 12) == 0 ? 1 : 0;
}

#define KIB(k) ((k) * 1024)
#define MIB(m) ((m) * 1024 * 1024)
// Second- and third-level caches of 128 KiB and more named by CPUID leaf 2,
// largest first, ended by a zero row.
const CvnCacheDescriptor cvn_cpu_descriptors[56] = {
    {0xEC, MIB(24)},  {0xEB, MIB(18)},  {0x4D, MIB(16)},  {0xEA, MIB(12)},  {0x4C, MIB(12)},
    {0xE4, MIB(8)},   {0xDE, MIB(8)},   {0x4B, MIB(8)},   {0x47, MIB(8)},   {0x4E, MIB(6)},
    {0x4A, MIB(6)},   {0xE3, MIB(4)},   {0xDD, MIB(4)},   {0xD8, MIB(4)},   {0x49, MIB(4)},
    {0x29, MIB(4)},   {0x46, MIB(4)},   {0x48, MIB(3)},   {0xE2, MIB(2)},   {0xDC, MIB(2)},
    {0xD7, MIB(2)},   {0xD2, MIB(2)},   {0x25, MIB(2)},   {0x7D, MIB(2)},   {0x85, MIB(2)},
    {0x45, MIB(2)},   {0xD6, MIB(1)},   {0xD1, MIB(1)},   {0x23, MIB(1)},   {0x87, MIB(1)},
    {0x7C, MIB(1)},   {0x78, MIB(1)},   {0x84, MIB(1)},   {0x44, MIB(1)},   {0xD0, KIB(512)},
    {0x22, KIB(512)}, {0x7B, KIB(512)}, {0x80, KIB(512)}, {0x86, KIB(512)}, {0x3E, KIB(512)},
    {0x7F, KIB(512)}, {0x83, KIB(512)}, {0x43, KIB(512)}, {0x3D, KIB(384)}, {0x21, KIB(256)},
    {0x7A, KIB(256)}, {0x82, KIB(256)}, {0x3C, KIB(256)}, {0x3F, KIB(256)}, {0x42, KIB(256)},
    {0x3A, KIB(192)}, {0x79, KIB(128)}, {0x39, KIB(128)}, {0x3B, KIB(128)}, {0x41, KIB(128)},
    {0, 0}};
#undef KIB
#undef MIB

int32_t cvn_cpu_CacheFromDescriptors(const CvnCacheDescriptor *table) {
  CvnCpuidRecord r;
  cvn_cpu_Cpuid(&r, 2, 0);
  if ((r.eax & 0xFF) != 1) return -1;
  uint8_t bytes[15];
  int count = 0;
  const uint32_t regs[4] = {r.eax, r.ebx, r.ecx, r.edx};
  for (int k = 0; k < 4; ++k) {
    if (regs[k] & 0x80000000u) continue;  // holds no descriptors
    for (int b = k == 0 ? 1 : 0; b < 4; ++b) {
      const uint8_t d = (uint8_t)(regs[k] >> (8 * b));
      if (d) bytes[count++] = d;
    }
  }
  if (count == 0) return -1;
  for (const CvnCacheDescriptor *row = table; row->code != 0 || row->size != 0; ++row)
    for (int k = 0; k < count; ++k)
      if (bytes[k] == row->code) return row->size;
  return -1;
}

}  // extern "C"

namespace {
// The memo: written only by the query; threads that race on the first query
// compute and store the same pair.
std::atomic<int32_t> cached_size{-1};
std::atomic<int32_t> cached_status{1};
}  // namespace

extern "C" int32_t cvn_cpu_CacheSize(int32_t *size) {
  if (!size) return -8;
  const int32_t s = cached_size.load(std::memory_order_relaxed);
  const int32_t st = cached_status.load(std::memory_order_relaxed);
  if (s >= 0 || st != 1) {
    *size = s;
    return st;
  }
  const int32_t maxLeaf = cvn_cpu_MaxLeaf();
  if (maxLeaf < 2 || !cvn_cpu_IsListedVendor()) {
    cached_status.store(36, std::memory_order_relaxed);
    *size = -1;
    return 36;
  }
  int32_t found = -1;
  if (maxLeaf < 4) {
    found = cvn_cpu_CacheFromDescriptors(cvn_cpu_descriptors);
  } else {
    int32_t best = 0;
    for (int32_t sub = 0; sub < 32; ++sub) {
      CvnCpuidRecord r;
      cvn_cpu_Cpuid(&r, 4, sub);
      const uint32_t type = r.eax & 0x1F;
      if (type == 0) break;
      if (type == 2) continue;  // instruction cache
      const uint32_t ways = (r.ebx >> 22) + 1, parts = ((r.ebx >> 12) & 0x3FF) + 1,
                     line = (r.ebx & 0xFFF) + 1, sets = r.ecx + 1;
      const int32_t bytes = (int32_t)(ways * parts * line * sets);
      if (bytes > best) best = bytes;
    }
    found = best > 0 ? best : -1;
  }
  if (found >= 0) {
    cached_size.store(found, std::memory_order_relaxed);
    cached_status.store(0, std::memory_order_relaxed);
    *size = found;
    return 0;
  }
  cached_size.store(0, std::memory_order_relaxed);
  cached_status.store(37, std::memory_order_relaxed);
  *size = 0;
  return 37;
}

void cvn::stats::forget_cache_size_for_test() {
  cached_size.store(-1);
  cached_status.store(1);
}
