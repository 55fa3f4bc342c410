#!/usr/bin/env bash
# Installs what is missing, builds, lays out a demo installation in ./demo and runs the
# service in the foreground on it:
#   demo/Exec/BrelixSvcRegistro, demo/Exec/Config.ini
#   demo/Base/DADOS.FDB (with the sample data of scripts/demo-dados.sql), demo/Base/XML.FDB
#   demo/C/Brelix/Gestoran/Base/ONE.FDB   (the fixed "C:\Brelix\Gestoran\Base\ONE.FDB",
#                                          drive C: mapped to demo/C by BRELIX_DRIVE_C)
# The databases and Config.ini are made only when missing, so the demo keeps its data
# and settings between runs (delete demo/ to start afresh).
source "$(dirname "$0")/common.sh"
install_packages
# Only the service: the tests and benchmarks are scripts/test.sh's.
build --target BrelixSvcRegistro

DEMO="${DEMO_DIR:-$ROOT/demo}"
EXEC="$DEMO/Exec"
export BRELIX_DRIVE_C="$DEMO/C"
mkdir -p "$EXEC" "$DEMO/Base"

create_once() {  # <schema script> <database file>
  [ -e "$2" ] || "$ROOT/scripts/create-database.sh" "$1" "$2"
}
if [ ! -e "$DEMO/Base/DADOS.FDB" ]; then
  create_once "$ROOT/schema/DADOS.sql" "$DEMO/Base/DADOS.FDB"
  # A company registered at the vendor and a few phones, so that the request carries numbers.
  isql-fb -q -bail -user SYSDBA -i "$ROOT/scripts/demo-dados.sql" "$DEMO/Base/DADOS.FDB"
  echo "loaded the sample data of scripts/demo-dados.sql"
fi
create_once "$ROOT/schema/XML.sql" "$DEMO/Base/XML.FDB"
create_once "$ROOT/schema/ONE.sql" "$BRELIX_DRIVE_C/Brelix/Gestoran/Base/ONE.FDB"

if [ ! -e "$EXEC/Config.ini" ]; then
  # Config.ini is CP1252 text with CR LF line breaks, as the suite writes it. It holds the
  # credentials, so only its owner may read it.
  (
    umask 077
    {
      printf '[DADOS]\r\nDatabase=%s\r\n\r\n' "$DEMO/Base/DADOS.FDB"
      printf '[XML]\r\nDatabase=%s\r\n\r\n' "$DEMO/Base/XML.FDB"
      printf '[SERVICO_REGISTRO]\r\nTempoVerificacao=600\r\nTempoExecucao=60\r\n\r\n'
      printf '[LOG]\r\nLogAtivo=1\r\n\r\n'
      printf '[EXECUCAO]\r\nPastaUsuarioDocumentos=\r\nPastaUsuarioDownloads=\r\n\r\n'
      # The vendor's cloud: nothing listens at this address in the demo, so each daily
      # registration is recorded as a failed attempt and retried by the retry rule.
      printf '[NUVEM]\r\nHost=127.0.0.1\r\nPorta=299\r\n\r\n'
      printf '[API_WEB]\r\nUrl=http://api.brelix.com.br/\r\n\r\n'
      printf '[ATUALIZACAO]\r\nUrlDownload=http://update.brelix.com.br/\r\n\r\n'
      # The WhatsApp gateway (host, or host:port, reached over plain HTTP); the demo's
      # service sends no WhatsApp messages, and nothing listens here either. The daily
      # greeting's text and number stay empty: no greeting is registered.
      printf '[WHATSAPP]\r\nHost=127.0.0.1\r\nSaudacaoTexto=\r\nSaudacaoFone=\r\n\r\n'
      # The installed defaults of the built-in credentials (section CREDENCIAIS), from
      # the one file the program itself carries them from.
      grep -v '^[[:space:]]*[;#]' "$ROOT/install/CredenciaisPadrao.ini" | sed 's/\r$//; s/$/\r/'
    } > "$EXEC/Config.ini"
  )
  echo "written $EXEC/Config.ini"
fi
chmod 600 "$EXEC/Config.ini"

PROGRAM="$BUILD_DIR/src/service/BrelixSvcRegistro"
if [ ! -x "$PROGRAM" ]; then
  echo "The service program is not built yet ($PROGRAM); the demo installation is ready in $DEMO." >&2
  exit 0
fi
cp "$PROGRAM" "$EXEC/BrelixSvcRegistro.new"   # a running copy cannot be overwritten in place
mv -f "$EXEC/BrelixSvcRegistro.new" "$EXEC/BrelixSvcRegistro"
echo "Running $EXEC/BrelixSvcRegistro in the foreground (Ctrl+C stops it; the log is in $EXEC/Log/)."
exec "$EXEC/BrelixSvcRegistro"
