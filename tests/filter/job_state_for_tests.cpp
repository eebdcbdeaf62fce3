// The unit tests link the encoder and settings without the job driver, which
// owns the job state in the filter itself.
#include "job_state.h"

int32_t gPage, gFeed;
uint32_t gMarginLeft, gMarginTop;
unsigned char *szRasterBuf, *szCompressBuf;
volatile sig_atomic_t gCanceled;
