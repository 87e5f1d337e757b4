-- The demo database: a small shop. Built into an SQLite file by the build; shop_postgres.sql is
-- its twin for PostgreSQL, with the stock tables in a schema of their own.
-- It shows single- and multi-column foreign keys (a three-column one among them), two keys
-- between the same two tables, a self-reference and a few views.
PRAGMA foreign_keys = ON;

CREATE TABLE customers (
    customer_id INTEGER PRIMARY KEY,
    name        TEXT NOT NULL,
    email       TEXT,
    referred_by INTEGER REFERENCES customers (customer_id)
);

CREATE TABLE categories (
    category_id INTEGER PRIMARY KEY,
    name        TEXT NOT NULL
);

CREATE TABLE suppliers (
    supplier_id INTEGER PRIMARY KEY,
    name        TEXT NOT NULL,
    country     TEXT
);

CREATE TABLE products (
    product_id  INTEGER PRIMARY KEY,
    category_id INTEGER NOT NULL REFERENCES categories (category_id),
    supplier_id INTEGER REFERENCES suppliers (supplier_id),
    name        TEXT NOT NULL,
    price       NUMERIC NOT NULL
);

CREATE TABLE orders (
    order_id    INTEGER PRIMARY KEY,
    customer_id INTEGER NOT NULL REFERENCES customers (customer_id),
    ordered_on  TEXT NOT NULL
);

CREATE TABLE order_lines (
    order_id   INTEGER NOT NULL REFERENCES orders (order_id),
    line_no    INTEGER NOT NULL,
    product_id INTEGER NOT NULL REFERENCES products (product_id),
    quantity   INTEGER NOT NULL,
    PRIMARY KEY (order_id, line_no)
);

CREATE TABLE warehouses (
    warehouse_code TEXT PRIMARY KEY,
    city           TEXT NOT NULL
);

-- A storage bin is known by its warehouse, aisle and shelf.
CREATE TABLE bins (
    warehouse_code TEXT NOT NULL REFERENCES warehouses (warehouse_code),
    aisle          INTEGER NOT NULL,
    shelf          INTEGER NOT NULL,
    PRIMARY KEY (warehouse_code, aisle, shelf)
);

CREATE TABLE bin_stock (
    product_id INTEGER NOT NULL REFERENCES products (product_id),
    warehouse  TEXT NOT NULL,
    aisle_no   INTEGER NOT NULL,
    shelf_no   INTEGER NOT NULL,
    quantity   INTEGER NOT NULL,
    PRIMARY KEY (product_id, warehouse, aisle_no, shelf_no),
    FOREIGN KEY (warehouse, aisle_no, shelf_no) REFERENCES bins (warehouse_code, aisle, shelf)
);

-- Two keys between the same two tables.
CREATE TABLE transfers (
    transfer_id    INTEGER PRIMARY KEY,
    from_warehouse TEXT NOT NULL REFERENCES warehouses (warehouse_code),
    to_warehouse   TEXT NOT NULL REFERENCES warehouses (warehouse_code),
    shipped_on     TEXT
);

-- Shipments name the order line they fill: a two-column key.
CREATE TABLE shipments (
    shipment_id INTEGER PRIMARY KEY,
    order_id    INTEGER NOT NULL,
    line_no     INTEGER NOT NULL,
    shipped_on  TEXT,
    FOREIGN KEY (order_id, line_no) REFERENCES order_lines (order_id, line_no)
);

CREATE VIEW order_totals AS
    SELECT o.order_id, o.customer_id, SUM(l.quantity * p.price) AS total
    FROM orders o
    JOIN order_lines l ON l.order_id = o.order_id
    JOIN products p ON p.product_id = l.product_id
    GROUP BY o.order_id, o.customer_id;

CREATE VIEW product_catalog AS
    SELECT p.product_id, p.name AS product, c.name AS category, p.price
    FROM products p JOIN categories c ON c.category_id = p.category_id;

CREATE VIEW stock_by_city AS
    SELECT w.city, s.product_id, SUM(s.quantity) AS quantity
    FROM bin_stock s JOIN warehouses w ON w.warehouse_code = s.warehouse
    GROUP BY w.city, s.product_id;

INSERT INTO customers VALUES (1, 'Ada Brennet', 'ada@example.org', NULL),
                             (2, 'Tomas Kell', 'tomas@example.org', 1),
                             (3, 'Mira Osk', NULL, 1);
INSERT INTO categories VALUES (1, 'Tea'), (2, 'Cups');
INSERT INTO suppliers VALUES (1, 'Hillside Leaf', 'NP'), (2, 'Kiln & Co', 'PT');
INSERT INTO products VALUES (1, 1, 1, 'Green tea 100 g', 6.50),
                            (2, 1, 1, 'Black tea 250 g', 9.00),
                            (3, 2, 2, 'Stoneware cup', 12.00);
INSERT INTO orders VALUES (1, 1, '2026-03-02'), (2, 2, '2026-03-05');
INSERT INTO order_lines VALUES (1, 1, 1, 2), (1, 2, 3, 4), (2, 1, 2, 1);
INSERT INTO warehouses VALUES ('N1', 'Northby'), ('S1', 'Southmere');
INSERT INTO bins VALUES ('N1', 1, 1), ('N1', 1, 2), ('S1', 4, 1);
INSERT INTO bin_stock VALUES (1, 'N1', 1, 1, 40), (3, 'N1', 1, 2, 25), (2, 'S1', 4, 1, 18);
INSERT INTO transfers VALUES (1, 'N1', 'S1', '2026-03-01');
INSERT INTO shipments VALUES (1, 1, 1, '2026-03-03'), (2, 1, 2, '2026-03-04');
