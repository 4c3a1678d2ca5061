// Element copy and zeroing under the radix sorts, the byte routines beneath
// them and the cache-size query that decides when zeroing bypasses the
// caches.  Not exported.
#pragma once

#include <cstdint>

extern "C" {

// -8 for a null pointer, -6 for n < 1, else 0 after copying (zeroing) n
// 32-bit elements.  The copy splits its byte count so that no piece passed
// on exceeds the signed 32-bit range.
int32_t cvn_CopyInt32(const int32_t *src, int32_t *dst, int32_t n);
int32_t cvn_ZeroInt32(int32_t *dst, int32_t n);

void *cvn_CopyBytesSmall(const void *src, void *dst, int32_t len);  // dst + len
void cvn_CopyBytes(const void *src, void *dst, int32_t len);
void *cvn_ZeroBytes(void *dst, int32_t len);
void *cvn_ZeroBytesNonTemporal(void *dst, int32_t len);

// One CPUID answer: EAX, EBX, ECX, EDX.
struct CvnCpuidRecord {
  uint32_t eax, ebx, ecx, edx;
};

// The largest data or unified cache in bytes: status 0 (found), 36 (not
// available on this processor: size -1), 37 (none found: size 0) or -8 for
// a null pointer.  Computed once per process.
int32_t cvn_cpu_CacheSize(int32_t *size);
int32_t cvn_cpu_MaxLeaf();
int32_t cvn_cpu_Available();
int32_t cvn_cpu_IsListedVendor();
// A leaf-2 descriptor row: the descriptor byte and the cache size it names.
struct CvnCacheDescriptor {
  int32_t code, size;
};
extern const CvnCacheDescriptor cvn_cpu_descriptors[56];
int32_t cvn_cpu_CacheFromDescriptors(const CvnCacheDescriptor *table);
void cvn_cpu_Cpuid(CvnCpuidRecord *out, int32_t leaf, int32_t subleaf);
}

namespace cvn::stats {
// Forgets the cached cache size, so that a test can query again under
// injected processor answers.
void forget_cache_size_for_test();
}  // namespace cvn::stats
