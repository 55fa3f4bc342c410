#pragma once
// The report module's built-in designs, written as code and named as the module holds
// them ("Report002"). Every call gives a fresh copy, as the form's design.
#include <optional>
#include <string>

#include "reports/engine/Design.h"

// The design of that name; nullopt for a name the module holds no design for.
std::optional<report::Design> DesignPadrao(const std::string& FNome);
