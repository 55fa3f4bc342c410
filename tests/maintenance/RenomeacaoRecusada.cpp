#include "RenomeacaoRecusada.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

namespace fs = std::filesystem;

// The C library's rename, as every rename of this test program reaches it (the standard
// library's included), with the one that RenomeacaoRecusada names made to fail.
extern "C" int rename(const char* de, const char* para) {
    if (!RenomeacaoRecusada::recusado.empty() && fs::path(de).lexically_normal() == RenomeacaoRecusada::recusado) {
        errno = EACCES;
        return -1;
    }
    return renameat(AT_FDCWD, de, AT_FDCWD, para);
}
