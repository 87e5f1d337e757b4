-- Added to the demo shop for the model's join-edit tests, on SQLite and on PostgreSQL alike:
-- a trading company's shipping tables and a music store's catalogue, small, with rows chosen so
-- that an ON filter moved to WHERE, or a join that changes its kind or its partner, changes the
-- number of rows. No freight reaches 5000 and no shipper id reaches 100.
CREATE TABLE shippers (
    shipper_id   INTEGER PRIMARY KEY,
    company_name VARCHAR(40) NOT NULL
);
CREATE TABLE employees (
    employee_id INTEGER PRIMARY KEY,
    last_name   VARCHAR(40) NOT NULL
);
CREATE TABLE shipped_orders (
    order_id    INTEGER PRIMARY KEY,
    customer_id INTEGER NOT NULL REFERENCES customers (customer_id),
    employee_id INTEGER REFERENCES employees (employee_id),
    ship_via    INTEGER REFERENCES shippers (shipper_id),
    freight     NUMERIC NOT NULL
);
CREATE TABLE album (
    album_id INTEGER PRIMARY KEY,
    title    VARCHAR(80) NOT NULL
);
CREATE TABLE genre (
    genre_id INTEGER PRIMARY KEY,
    name     VARCHAR(40) NOT NULL
);
CREATE TABLE media_type (
    media_type_id INTEGER PRIMARY KEY,
    name          VARCHAR(40) NOT NULL
);
CREATE TABLE track (
    track_id      INTEGER PRIMARY KEY,
    name          VARCHAR(80) NOT NULL,
    album_id      INTEGER REFERENCES album (album_id),
    genre_id      INTEGER REFERENCES genre (genre_id),
    media_type_id INTEGER REFERENCES media_type (media_type_id),
    milliseconds  INTEGER NOT NULL
);
CREATE TABLE invoice (
    invoice_id      INTEGER PRIMARY KEY,
    billing_country VARCHAR(40) NOT NULL,
    total           NUMERIC NOT NULL
);
CREATE TABLE stock_items (
    item_id        INTEGER PRIMARY KEY,
    product_name   VARCHAR(40) NOT NULL,
    units_in_stock INTEGER NOT NULL,
    units_on_order INTEGER NOT NULL,
    reorder_level  INTEGER NOT NULL,
    discontinued   INTEGER NOT NULL
);

INSERT INTO shippers VALUES (1, 'Swift Post'), (2, 'Harbour Lines'), (3, 'Overland Freight');
INSERT INTO employees VALUES (1, 'Vale'), (2, 'Orme'), (3, 'Pask'), (4, 'Lund');
INSERT INTO shipped_orders VALUES (1, 1, 1, 1, 32.50), (2, 1, 2, 2, 812.00),
                                  (3, 2, 1, 1, 4.75), (4, 2, 3, 3, 1207.40),
                                  (5, 1, NULL, 2, 61.00);
INSERT INTO album VALUES (1, 'Tidal Songs'), (2, 'Night Market'), (3, 'Stone Garden');
INSERT INTO genre VALUES (1, 'Rock'), (2, 'Jazz'), (3, 'Blues'), (4, 'Folk');
INSERT INTO media_type VALUES (1, 'Audio file'), (2, 'Video file'), (3, 'Disc');
INSERT INTO track VALUES (1, 'Low Water', 1, 1, 1, 215000), (2, 'Long Road', 1, 2, 1, 2650000),
                         (3, 'Lanterns', 2, 2, 2, 187000), (4, 'Old Quarry', 3, 1, 1, 2905000),
                         (5, 'Moss', 3, 3, 3, 243000), (6, 'Gravel', NULL, 1, 1, 199000);
INSERT INTO invoice VALUES (1, 'USA', 3.96), (2, 'Norway', 5.94), (3, 'United Kingdom', 8.91),
                           (4, 'Canada', 13.86), (5, 'USA', 0.99), (6, 'Austria', 1.98);
INSERT INTO stock_items VALUES (1, 'Chai', 39, 0, 10, 0), (2, 'Syrup', 0, 70, 25, 0),
                               (3, 'Cajun Mix', 53, 0, 0, 1), (4, 'Gumbo', 0, 0, 0, 1),
                               (5, 'Marmalade', 8, 0, 10, 0), (6, 'Dried Pears', 15, 0, 10, 0),
                               (7, 'Ikura', 3, 40, 5, 0);
-- Six small tables of one shape for generated statements: ids, a few values shared between
-- them and NULLs, so that every join kind and every filter changes the rows.
CREATE TABLE t0 (id INTEGER PRIMARY KEY, a INTEGER, b INTEGER);
CREATE TABLE t1 (id INTEGER PRIMARY KEY, a INTEGER, b INTEGER);
CREATE TABLE t2 (id INTEGER PRIMARY KEY, a INTEGER, b INTEGER);
CREATE TABLE t3 (id INTEGER PRIMARY KEY, a INTEGER, b INTEGER);
CREATE TABLE t4 (id INTEGER PRIMARY KEY, a INTEGER, b INTEGER);
CREATE TABLE t5 (id INTEGER PRIMARY KEY, a INTEGER, b INTEGER);
INSERT INTO t0 VALUES (1, 1, 2), (2, 2, NULL), (3, 4, 1);
INSERT INTO t1 VALUES (1, 2, 3), (2, NULL, 1), (4, 1, 4);
INSERT INTO t2 VALUES (1, 3, 1), (3, 2, 2), (5, 1, NULL);
INSERT INTO t3 VALUES (2, 1, 3), (3, 3, 2), (4, NULL, 4);
INSERT INTO t4 VALUES (1, 4, 2), (2, 2, 2), (6, 3, NULL);
INSERT INTO t5 VALUES (1, 1, 1), (3, 4, 3), (5, 2, NULL);
