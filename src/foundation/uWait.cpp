/*
 * Exposes Wait, sleep then pending main-loop work, as TWait::Exec.
 */
#include "foundation/uWait.h"

#include "foundation/uAuxVCL.h"

void TWait::Exec(int FInterval) { Wait(FInterval); }
