select c.name as customer, o.order_id, o.ordered_on
from customers c
inner join orders o on o.customer_id = c.customer_id
where o.ordered_on >= '2024-01-01'
order by c.name, o.ordered_on
