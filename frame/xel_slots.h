/* Which kernel stands in each slot of a kernel-table record in this build,
   derived from the KERNELS and COMPAT columns of the function list.  Pure
   preprocessor: included from assembler and C++.

   XEL_RECORD_KERNELS(t, F, form, kernels, compat)  the three slot kernels of
                                            the record of <t><F><form>
   XEL_RECORD_BUILDS(M, t, F, form, kernels, compat)  M(name) once per
                                            distinct kernel the record names
                                            for the first time
   XEL_SLOT_KERNELS(base, kernels, compat)  the three slot kernels, LA, HA, EP
   XEL_BUILD_KERNELS(M, base, kernels, compat)  M(name) once per distinct kernel
   XEL_SLOT_COSTS(la, ha, ep, compat)       the three cost figures
   where base is cvn_xel_kernel_<t><Func>[I].  A record of the kind K1D holds
   the one kernel of the double-precision record of its function in all three
   slots (the elements have the same size). */
#ifndef CVN_FRAME_XEL_SLOTS_H
#define CVN_FRAME_XEL_SLOTS_H

#define XEL_PASTE_(a, b) a##b
#define XEL_PASTE(a, b) XEL_PASTE_(a, b)
#define XEL_BASE(t, F, form) cvn_xel_kernel_##t##F##form

/* AVX2 build: the sharing given by the KERNELS column. */
#define XEL_AVX2_SLOTS_K3(b) b##_LA, b##_HA, b##_EP
#define XEL_AVX2_SLOTS_K1(b) b, b, b
#define XEL_AVX2_SLOTS_LAEP_HA(b) b##_LA_EP, b##_HA, b##_LA_EP
#define XEL_AVX2_SLOTS_LAHA_EP(b) b##_LA_HA, b##_LA_HA, b##_EP
#define XEL_AVX2_EACH_K3(M, b) M(b##_LA) M(b##_HA) M(b##_EP)
#define XEL_AVX2_EACH_K1(M, b) M(b)
#define XEL_AVX2_EACH_LAEP_HA(M, b) M(b##_LA_EP) M(b##_HA)
#define XEL_AVX2_EACH_LAHA_EP(M, b) M(b##_LA_HA) M(b##_EP)

/* The HA kernel of the AVX2 build, which the compatible build puts in all
   three slots of its one-kernel records. */
#define XEL_HA_KERNEL_K3(b) b##_HA
#define XEL_HA_KERNEL_K1(b) b
#define XEL_HA_KERNEL_LAEP_HA(b) b##_HA
#define XEL_HA_KERNEL_LAHA_EP(b) b##_LA_HA

#define XEL_CMPT_SLOTS_THREE(b, k) b##_LA, b##_HA, b##_EP
#define XEL_CMPT_SLOTS_ONE(b, k) XEL_HA_KERNEL_##k(b), XEL_HA_KERNEL_##k(b), XEL_HA_KERNEL_##k(b)
#define XEL_CMPT_SLOTS_C3 XEL_CMPT_SLOTS_ONE
#define XEL_CMPT_SLOTS_C111_3 XEL_CMPT_SLOTS_ONE
#define XEL_CMPT_SLOTS_C1 XEL_CMPT_SLOTS_ONE
#define XEL_CMPT_EACH_THREE(M, b, k) M(b##_LA) M(b##_HA) M(b##_EP)
#define XEL_CMPT_EACH_ONE(M, b, k) M(XEL_HA_KERNEL_##k(b))
#define XEL_CMPT_EACH_C3 XEL_CMPT_EACH_ONE
#define XEL_CMPT_EACH_C111_3 XEL_CMPT_EACH_ONE
#define XEL_CMPT_EACH_C1 XEL_CMPT_EACH_ONE

#define XEL_CMPT_COSTS_THREE 111.2, 111.3, 111.1
#define XEL_CMPT_COSTS_C3 3.0, 3.0, 3.0
#define XEL_CMPT_COSTS_C111_3 111.3, 111.3, 111.3
#define XEL_CMPT_COSTS_C1 1.0, 1.0, 1.0

/* K1D: the kernels of record d<F><form>, which the record names nothing of
   its own. */
#define XEL_RECORD_BASE_K1D(t, F, form) XEL_BASE(d, F, form)
#define XEL_RECORD_BASE_K1(t, F, form) XEL_BASE(t, F, form)
#define XEL_RECORD_BASE_K3 XEL_RECORD_BASE_K1
#define XEL_RECORD_BASE_LAEP_HA XEL_RECORD_BASE_K1
#define XEL_RECORD_BASE_LAHA_EP XEL_RECORD_BASE_K1
#define XEL_RECORD_KIND_K1D K1
#define XEL_RECORD_KIND_K1 K1
#define XEL_RECORD_KIND_K3 K3
#define XEL_RECORD_KIND_LAEP_HA LAEP_HA
#define XEL_RECORD_KIND_LAHA_EP LAHA_EP
#define XEL_SLOT_KERNELS_(b, k, c) XEL_SLOT_KERNELS(b, k, c)
#define XEL_RECORD_KERNELS(t, F, form, k, c) \
  XEL_SLOT_KERNELS_(XEL_RECORD_BASE_##k(t, F, form), XEL_RECORD_KIND_##k, c)
#define XEL_RECORD_BUILDS_K1D(M, t, F, form, c)
#define XEL_RECORD_BUILDS_K1(M, t, F, form, c) XEL_BUILD_KERNELS(M, XEL_BASE(t, F, form), K1, c)
#define XEL_RECORD_BUILDS_K3(M, t, F, form, c) XEL_BUILD_KERNELS(M, XEL_BASE(t, F, form), K3, c)
#define XEL_RECORD_BUILDS_LAEP_HA(M, t, F, form, c) \
  XEL_BUILD_KERNELS(M, XEL_BASE(t, F, form), LAEP_HA, c)
#define XEL_RECORD_BUILDS_LAHA_EP(M, t, F, form, c) \
  XEL_BUILD_KERNELS(M, XEL_BASE(t, F, form), LAHA_EP, c)
#define XEL_RECORD_BUILDS(M, t, F, form, k, c) XEL_RECORD_BUILDS_##k(M, t, F, form, c)

#if CVN_XEL_AVX2
#define XEL_SLOT_KERNELS(b, k, c) XEL_AVX2_SLOTS_##k(b)
#define XEL_BUILD_KERNELS(M, b, k, c) XEL_AVX2_EACH_##k(M, b)
#define XEL_SLOT_COSTS(la, ha, ep, c) la, ha, ep
#else
#define XEL_SLOT_KERNELS(b, k, c) XEL_CMPT_SLOTS_##c(b, k)
#define XEL_BUILD_KERNELS(M, b, k, c) XEL_CMPT_EACH_##c(M, b, k)
#define XEL_SLOT_COSTS(la, ha, ep, c) XEL_CMPT_COSTS_##c
#endif

/* Packing functions have no strided record. */
#define XEL_HAS_STRIDED_ONE 1
#define XEL_HAS_STRIDED_ORDER 1
#define XEL_HAS_STRIDED_CIS 1
#define XEL_HAS_STRIDED_TOREAL 1
#define XEL_HAS_STRIDED_TWO 1
#define XEL_HAS_STRIDED_POWX 1
#define XEL_HAS_STRIDED_TWORES 1
#define XEL_HAS_STRIDED_LINFRAC 1
#define XEL_HAS_STRIDED_PACK 0
#define XEL_HAS_STRIDED_UNPACK 0

#endif
