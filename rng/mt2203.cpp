// MT2203: the family of 6024 Mersenne twisters on 69 words (middle distance
// 34, 27 upper bits, tempering first shift 12) whose members differ in the
// twist constant matrixA and the tempering masks maskB and maskC of their
// row of __qstMT2203Params.  The generators read the three constants from
// the state, so a saved stream keeps its member's.
//
// State (after the stream header): u32 words[69] at 0; i32 position at 276;
// u32 matrixA, maskB, maskC at 280, 284, 288; 4 bytes reserved.
#include <cstring>

#include "frame/export.h"
#include "rng/twister.h"

namespace cvn::rng {
namespace {

struct Mt2203Params {
  static constexpr int N = 69, M = 34;
  static constexpr uint32_t kUpper = 0xffffffe0u, kLower = 0x1fu;
  static constexpr int kTemperShift = 12;
  using State = QstMt2203State;
  static TwisterConstants constants(const State &st) { return {st.matrixA, st.maskB, st.maskC}; }
  static bool constants_valid(const State &st, int member) {
    const uint32_t *row = __qstMT2203Params[member];
    return st.matrixA == row[0] && st.maskB == row[1] && st.maskC == row[2];
  }
};
using Mt = Twister<Mt2203Params>;

}  // namespace

}  // namespace cvn::rng

using Mt = cvn::rng::Mt;

CVN_EXPORT int __qstBRngMT2203InitStream(int method, QstStreamState *stream, int n, const void *params) {
  if (const int refused = cvn::rng::null_init(method, stream, n, params)) return refused;
  QstMt2203State &st = *Mt::state(stream);
  switch (method) {
    case QST_INITSTREAM_SEED: {
      int row, member;
      __qstGetBrngBaseOffset(stream->brng, &row, &member);
      Mt::seed(st, n, static_cast<const uint32_t *>(params));
      st.matrixA = __qstMT2203Params[member][0];
      st.maskB = __qstMT2203Params[member][1];
      st.maskC = __qstMT2203Params[member][2];
      st.reserved = 0;  // never read; set so that images hold no stray bytes
      return 0;
    }
    default:
      return cvn::rng::refused(method);
  }
}

CVN_TWISTER_OUTPUTS(MT2203, mt2203_state_is_valid)
