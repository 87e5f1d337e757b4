-- Added to the demo shop for the model's database tests, on SQLite and on PostgreSQL alike: a
-- table whose name and columns only their exact, delimited spelling reaches on a database
-- that folds bare names.
CREATE TABLE "OrderItem" (
    "OrderItemId" INTEGER PRIMARY KEY,
    "ProductId"   INTEGER NOT NULL REFERENCES products (product_id),
    "Qty"         INTEGER NOT NULL,
    "UnitPrice"   NUMERIC NOT NULL
);
INSERT INTO "OrderItem" VALUES (1, 1, 3, 6.50), (2, 3, 1, 12.00), (3, 2, 5, 9.00);
