// The natural cubic spline in single precision: the 28 drivers, their
// workers and the export (the construction is fitting/natural/natural.h).
#include "fitting/natural/natural.h"
#include "frame/export.h"

DF_NATURAL_PRECISION(s, float)
