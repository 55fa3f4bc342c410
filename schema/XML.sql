-- The suite's fiscal-document XML archive (XML).
-- isql script for an existing empty database holding the objects of Comum.sql
-- (default character set WIN1252, dialect 3); modules append their objects at the end,
-- each under its own heading.

