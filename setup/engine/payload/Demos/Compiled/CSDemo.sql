select c.name, 'customer' as kind
from customers c
where c.email is not null
union
select s.name, 'supplier'
from suppliers s
left outer join products p on p.supplier_id = s.supplier_id
