// Compute routines of this library that are not available yet: each refuses
// every request with QST_SS_ERR_UNSUPPORTED rather than doing nothing.
#include "frame/export.h"
#include "stats/task.h"

#define CVN_UNSUPPORTED(name)                                                        \
  CVN_EXPORT int32_t _qsts##name(QstSSTask *, uint64_t, int64_t, const CvnThreadServices *) { \
    return QST_SS_ERR_UNSUPPORTED;                                                   \
  }                                                                                  \
  CVN_EXPORT int32_t _qstd##name(QstSSTask *, uint64_t, int64_t, const CvnThreadServices *) { \
    return QST_SS_ERR_UNSUPPORTED;                                                   \
  }
CVN_UNSUPPORTED(SSMissingValues)
CVN_UNSUPPORTED(SSPooledCovariance)
