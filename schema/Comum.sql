-- Objects every database of the suite holds (DADOS, XML and ONE); the database
-- creation runs this script before the database's own.

-- ONLYNUMBER: the digits of a text, in order ("(61) 9876-5432" -> "6198765432");
-- null stays null.
SET TERM ^ ;
CREATE FUNCTION ONLYNUMBER (TEXTO VARCHAR(8191))
RETURNS VARCHAR(8191)
AS
DECLARE VARIABLE I INTEGER = 1;
DECLARE VARIABLE C CHAR(1);
DECLARE VARIABLE DIGITOS VARCHAR(8191) = '';
BEGIN
  IF (TEXTO IS NULL) THEN
    RETURN NULL;
  WHILE (I <= CHAR_LENGTH(TEXTO)) DO
  BEGIN
    C = SUBSTRING(TEXTO FROM I FOR 1);
    IF (C BETWEEN '0' AND '9') THEN
      DIGITOS = DIGITOS || C;
    I = I + 1;
  END
  RETURN DIGITOS;
END^
SET TERM ; ^
COMMIT;
