#pragma once
// The phone-verification database ONE. Unlike every other module this one takes no
// connections from its creator: it opens its own, with fixed parameters, the first time a
// statement needs it, and keeps it until it is destroyed.
#include <exception>
#include <string>

#include "db/Connection.h"
#include "db/Query.h"

class TDataOne final : public db::DataModule {
public:
    TDataOne();

    // Where the ONE database always lies; no setting changes it.
    static constexpr const char* kBancoOne = "C:\\Brelix\\Gestoran\\Base\\ONE.FDB";

    db::FDConnection FConONE{"FConONE"};
    // The statement of the last ConsultaOne or ExecutaOne and, after a query, its result.
    db::FDQuery QryOne{this, "QryOne"};

    // Loads FSQL into QryOne and, with FExec, opens it. Whether QryOne is open (true
    // when only loaded); false for a blank text, which leaves QryOne untouched.
    bool ConsultaOne(const std::string& FSQL, bool FExec);
    // Loads FSQL into QryOne and, with FExec, executes it. False for a blank text or a
    // failed execution.
    bool ExecutaOne(const std::string& FSQL, bool FExec);
    // Validates the script of one or more statements and, with FExec, runs it in one
    // transaction: a failing statement rolls back the ones before it. False for a blank
    // or malformed script, a connection that cannot be made or a failed statement.
    bool ExecutaScriptOne(const std::string& FSQL, bool FExec);
    // Runs FSQL as the body of an anonymous block (EXECUTE BLOCK) through
    // ExecutaScriptOne; without FExec the block is only validated.
    bool ExecutaBlockOne(const std::string& FSQL, bool FExec);
    // The next value of a ONE generator; -1 when it cannot be drawn, also for a name
    // that is not a plain identifier.
    int GeraID(const std::string& FGenerator, int FIncrease);

    // Puts the fixed parameters on FConONE before every connect.
    void FConONEBeforeConnect();
    void OnFDScriptError(const std::string& FMensagem);
    void AppEventsException(const std::exception& E);

private:
    // Connects FConONE through FConONEBeforeConnect when it is not connected; raises
    // when the connection cannot be made.
    void Conecta();
};
