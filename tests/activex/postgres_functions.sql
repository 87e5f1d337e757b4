-- Set-returning functions for the control's tests: one whose name is written delimited in
-- mixed case (a bare name would fold to another function), one with a plain lower-case name.
CREATE FUNCTION "OrdersByCustomer"(customer INTEGER, most INTEGER) RETURNS SETOF orders AS
    'SELECT * FROM orders WHERE customer_id = customer ORDER BY order_id LIMIT most'
    LANGUAGE sql STABLE;

CREATE FUNCTION orders_of(customer INTEGER) RETURNS SETOF orders AS
    'SELECT * FROM orders WHERE customer_id = customer ORDER BY order_id'
    LANGUAGE sql STABLE;
