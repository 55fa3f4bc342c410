#pragma once
// The digital certificate with which the service signs in at the tax authority, and the
// authorities that vouch for the tax authority's servers. Both are set per machine in
// Config.ini, section CERTIFICADO:
//   PastaCertificados  the folder whose PFX files stand for the machine's certificate
//                      store: a certificate named by its serial number is found there
//   ArquivoCA          a PEM file with the authorities that verify the tax authority's
//                      servers (the ICP-Brasil chain, which the system's store lacks);
//                      empty: the system's store
#include <memory>
#include <string>

#include "fiscal/ComponentesFiscais.h"
#include "platform/ClientCertificate.h"

// The two settings as native paths; empty when not set (the keys are then added empty).
std::string PastaCertificados();
std::string ArquivoCAFiscal();

// The certificate the settings name: the PFX bytes of DadosPFX, else the PFX file
// ArquivoPFX, else the PFX file (".pfx" or ".p12") in PastaCertificados whose serial
// number is NumeroSerie (letter case, blanks, colons and leading zeros aside); Senha
// opens it. Raises platform::CertificateError with the cause; the message never holds
// the password or the certificate's bytes.
std::shared_ptr<const platform::ClientCertificate> CarregaCertificado(const TCertificadosConf& FCertificados);
