-- The fiscal-document archive: each document file's bytes under its key (the 44-digit
-- access key, an event's file identifier, or an access key followed by "DFe").
CREATE TABLE XML (
  CHAVE VARCHAR(64) NOT NULL,
  ARQUIVO BLOB SUB_TYPE 0,
  CONSTRAINT PK_XML PRIMARY KEY (CHAVE)
);
COMMIT;
