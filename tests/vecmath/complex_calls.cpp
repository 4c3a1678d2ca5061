#include "complex_calls.h"

#include "kernel_calls.h"

namespace cvn::test {
namespace {

template <typename T>
std::vector<Cx> call(const std::string &name, int slot, bool strided, const std::vector<Cx> &a,
                     const std::vector<Cx> &b) {
  const int n = (int)a.size();
  const int inc[3] = {strided ? 3 : 1, strided ? 2 : 1, strided ? 5 : 1};
  std::vector<T> v[3];
  for (int j = 0; j < 3; ++j) v[j].assign((size_t)2 * n * inc[j], T(0));
  for (int i = 0; i < n; ++i) {
    v[0][(size_t)2 * i * inc[0]] = (T)a[i].re, v[0][(size_t)2 * i * inc[0] + 1] = (T)a[i].im;
    v[1][(size_t)2 * i * inc[1]] = (T)b[i].re, v[1][(size_t)2 * i * inc[1] + 1] = (T)b[i].im;
  }
  if (strided)
    kernel_of<TwoArgumentStridedKernel<T>>(name, true, slot)(n, v[0].data(), inc[0], v[1].data(),
                                                             inc[1], v[2].data(), inc[2]);
  else
    kernel_of<TwoArgumentUnitKernel<T>>(name, false, slot)(n, v[0].data(), v[1].data(),
                                                           v[2].data());
  std::vector<Cx> r(n);
  for (int i = 0; i < n; ++i)
    r[i] = {(double)v[2][(size_t)2 * i * inc[2]], (double)v[2][(size_t)2 * i * inc[2] + 1]};
  return r;
}

}  // namespace

std::vector<Cx> call_complex(const std::string &name, int slot, bool strided,
                             const std::vector<Cx> &a, const std::vector<Cx> &b) {
  return name[0] == 'c' ? call<float>(name, slot, strided, a, b)
                        : call<double>(name, slot, strided, a, b);
}

}  // namespace cvn::test
