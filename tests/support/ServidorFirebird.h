#pragma once
// A Firebird server of the test's own, for databases that a connection names by a server
// path: the installed server program, run as a child of the test with a root folder of
// its own (FIREBIRD: its firebird.conf, a security database whose SYSDBA has the password
// given, the installation's character sets), its own lock folder and a port on 127.0.0.1
// that was free. It takes connections once constructed (std::runtime_error with the cause
// when it cannot be made to); the destructor stops it (SIGTERM) and reaps it. It writes
// databases with the test's account, wherever that account may write.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempFolder.h"

namespace testsupport {

class ServidorFirebird {
public:
    explicit ServidorFirebird(const std::string& senhaSysdba);
    ~ServidorFirebird();
    ServidorFirebird(const ServidorFirebird&) = delete;
    ServidorFirebird& operator=(const ServidorFirebird&) = delete;

    // The database file `arquivo` as a connection names it on this server.
    std::string Banco(const std::filesystem::path& arquivo) const;

private:
    // What the engine of this server, and the one that makes its security database, read
    // in place of the installation's configuration and lock folder.
    std::vector<std::string> Ambiente() const;
    void Inicia();
    void AguardaConexoes();
    void Encerra();

    TempFolder raiz_;
    int porta_ = 0;
    pid_t pid_ = -1;
};

} // namespace testsupport
