-- The price list of prices.tsv and prices.json as a database table, for kuvclip db-paste:
--   sqlite3 shop.db < examples/prices.sql
CREATE TABLE prices (
  ID INTEGER PRIMARY KEY,
  Item VARCHAR(40) NOT NULL UNIQUE,
  Unit VARCHAR(8) NOT NULL,
  Price MONEY CHECK (Price > 0),
  "Valid from" DATE,
  "In stock" BOOLEAN
);
