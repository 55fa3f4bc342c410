#pragma once
// The ONE database at its fixed place "C:\Brelix\Gestoran\Base\ONE.FDB" for one test:
// drive C: is mapped to <root>/C for the object's lifetime and a fresh ONE database is
// made there. Header only.
#include <filesystem>

#include "ScopedEnv.h"
#include "TestDatabase.h"

namespace testsupport {

class OneDatabase {
public:
    explicit OneDatabase(const std::filesystem::path& root)
        : drive_(root / "C"), mapping_("BRELIX_DRIVE_C", drive_.string()) {
        CreateFreshDatabase("ONE", File());
    }

    std::filesystem::path File() const { return drive_ / "Brelix" / "Gestoran" / "Base" / "ONE.FDB"; }

private:
    std::filesystem::path drive_;
    ScopedEnv mapping_;
};

} // namespace testsupport
