// The service program: hosts the one service module BrelixRegistro. Without arguments it
// runs the service in the foreground (as systemd starts it); "--install" and
// "--uninstall" manage its systemd unit.
#include "platform/ServiceHost.h"
#include "service/UnitPrincipal.h"

int main(int argc, char* argv[]) {
    // First of all: the control signals are blocked before any thread exists.
    platform::ServiceApplication application;
    UnitPrincipal::TBrelixRegistro servico(application.Loop());
    UnitPrincipal::BrelixRegistro = &servico;
    platform::SetApplicationExceptionHandler(UnitPrincipal::AppEventsException);
    const int resultado = application.Run(argc, argv, servico);
    UnitPrincipal::BrelixRegistro = nullptr;
    return resultado;
}
