// A realistic set of SELECT statements (joins written in WHERE, nested and correlated
// sub-queries, IN, EXISTS, CASE, aggregates with GROUP BY and HAVING, unions): the parser
// tests check that each parses and round-trips, and the parser benchmark measures them.
#pragma once

#include <string>
#include <vector>

namespace sql92corpus {

// Returns the same function-local static vector on every call, built once on the first call (C++11
// makes that first initialisation thread-safe), so tests and the benchmark see the same twelve
// statements in the same order; because the function is inline with external linkage, all
// translation units share that one vector.
inline const std::vector<std::string>& RealisticStatements() {
    // Adjacent string literals join into one statement, so each piece ends in a space where it
    // breaks; without it tokens fuse, as "c " "where" would become "cwhere". The set also covers
    // date literals, a chain of three set operators, a derived table with a column list, ESCAPE,
    // and both parameter forms.
    static const std::vector<std::string> statements = {
        "select o.id, c.name, o.total from orders o, customers c "
        "where o.customer_id = c.id and o.total > 100 order by o.total desc",
        "select c.name, count(*) as n, sum(o.total) total from customers c "
        "inner join orders o on o.customer_id = c.id group by c.name having count(*) > 5",
        "select * from employees e where e.salary > (select avg(salary) from employees x "
        "where x.dept_id = e.dept_id)",
        "select name from products where category_id in (select id from categories "
        "where parent_id in (select id from categories where name like 'Food%'))",
        "select d.name from departments d where exists (select 1 from employees e "
        "where e.dept_id = d.id and e.active = 1) and not exists (select * from closures k "
        "where k.dept_id = d.id)",
        "select id, case when qty = 0 then 'none' when qty < 10 then 'few' else 'many' end "
        "as stock, case status when 1 then 'open' end from items",
        "select region, sum(amount) from sales where sold_at between {d '2024-01-01'} and "
        "{d '2024-12-31'} group by region having sum(amount) >= 1000.50",
        "select id from a union select id from b union all select id from c "
        "except select id from d order by 1",
        "select distinct p.sku, s.qty from products p left outer join stock s on s.sku = p.sku "
        "right join warehouses w on w.id = s.warehouse_id and w.open = 1 "
        "where p.price * 1.2 - 3 > 10 or p.sku is null",
        "select a.x, b.y from (select x, max(v) m from t group by x) a (x, m) cross join "
        "(select y from u where y not in (1, 2, 3)) as b",
        "select cast(price as decimal(10, 2)), -qty, upper(name), current_user from stock "
        "where name not like 'x!%%' escape '!' and qty <> 0 and code = ?1 and ref = :ref",
        "select t.* from dbo.t where t.a = any (select b from u) and t.c > all (select d from v)",
    };
    // The reference stays valid until program exit, so callers may keep it across iterations
    // without copying.
    return statements;
}

}  // namespace sql92corpus
