#pragma once
// Shared records, enumerations and small conversions used by every module.
#include <string>
#include <vector>

// ---- Shared records and enumerations (class TAux) ----

// ---- Text routines: wrap-and-fill and split ----

// ---- Text, number, phone and fiscal-key helpers ----
