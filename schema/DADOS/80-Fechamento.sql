-- The monthly closing: each closing of a month with the files of its package, the
-- accountant of each company, and the indexes the month's documents are found by.

-- One closing: REFERENCIA is its month as digits, month first ("052024"), ARQUIVO the
-- folder its package was built in.
CREATE SEQUENCE GEN_ID_FECHAMENTO;
CREATE TABLE SISTEMA_FECHAMENTO (
  ID_FECHAMENTO INTEGER NOT NULL,
  REFERENCIA VARCHAR(6),
  DATAHORA TIMESTAMP,
  ARQUIVO VARCHAR(1024),
  CONSTRAINT PK_SISTEMA_FECHAMENTO PRIMARY KEY (ID_FECHAMENTO)
);
-- The files of a closing's package (full paths), the ones its e-mail attaches.
CREATE TABLE SISTEMA_FECHAMENTO_ARQUIVO (
  ID_FECHAMENTO INTEGER NOT NULL,
  ARQUIVO VARCHAR(1024) NOT NULL,
  CONSTRAINT FK_SISTEMA_FECHAMENTO_ARQUIVO FOREIGN KEY (ID_FECHAMENTO)
    REFERENCES SISTEMA_FECHAMENTO (ID_FECHAMENTO)
);

-- The accountant (ID_PESSOA) of a company (ID_CONTRIBUINTE); the closing goes to the
-- accountant of the own company (person 1).
CREATE TABLE CONTABILIDADE (
  ID_CONTRIBUINTE INTEGER NOT NULL,
  ID_PESSOA INTEGER NOT NULL,
  CONSTRAINT PK_CONTABILIDADE PRIMARY KEY (ID_CONTRIBUINTE)
);

-- The month's documents are read by their time stamps (IX_NFE_DATAHORA,
-- IX_NFCE_DATAHORA, IX_NFCE_EVENTO_DATAHORA); the month's reports find each operation's
-- NF-e or NFC-e by its operation.
CREATE INDEX IX_NFE_OPERACAO ON NFE (ID_OPERACAO);
CREATE INDEX IX_NFCE_OPERACAO ON NFCE (ID_OPERACAO);
COMMIT;
