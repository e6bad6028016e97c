-- The tips database: one row per tip, numbered from 1.
CREATE TABLE tblTips (
  ID INTEGER PRIMARY KEY,
  Header TEXT(100) COLLATE NOCASE,
  Body LONGTEXT COLLATE NOCASE,
  HelpIndex INTEGER DEFAULT 0
);
