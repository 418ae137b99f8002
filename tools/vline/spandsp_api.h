// The one place the SpanDSP headers come in. The internal structures are exposed because the
// modem reads two fields of its AT interpreter that 0.0.6 has no accessor for (the caller-ID
// report switch and the ring count used for auto-answer).
#pragma once

#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include <spandsp.h>
