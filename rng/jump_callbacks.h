// The jump callbacks MT19937 and SFMT19937 share: both keep 624 state words
// followed by the position at the same place of the record.
#pragma once

#include "cvn_rng.h"

namespace cvn::rng {

// The 624 words and the position of w become 0.
void mt_jump_clear(QstStreamState *w);
// d's 624 words and position become those of s; nothing else is copied.
void mt_jump_copy(QstStreamState *d, const QstStreamState *s, int ignored);

}  // namespace cvn::rng
