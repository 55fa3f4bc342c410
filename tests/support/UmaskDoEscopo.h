#pragma once
#include <sys/stat.h>

namespace testsupport {

// The process's umask for one scope.
class UmaskDoEscopo {
public:
    explicit UmaskDoEscopo(mode_t mascara) : anterior_(umask(mascara)) {}
    ~UmaskDoEscopo() { umask(anterior_); }
    UmaskDoEscopo(const UmaskDoEscopo&) = delete;
    UmaskDoEscopo& operator=(const UmaskDoEscopo&) = delete;

private:
    mode_t anterior_;
};

} // namespace testsupport
