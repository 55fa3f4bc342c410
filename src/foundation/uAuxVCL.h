#pragma once
// Routines that touch the running program's surroundings: the daily log, Config.ini,
// the working folders and the operating system.
#include <string>

// ---- Daily log ----

// ---- Config.ini and working folders ----

// ---- System helpers ----
