select c.name as customer, o.order_id, o.ordered_on, p.name as product, l.quantity
from customers c
inner join orders o on o.customer_id = c.customer_id
inner join order_lines l on l.order_id = o.order_id
inner join products p on p.product_id = l.product_id
where l.quantity > 1
order by o.ordered_on desc, c.name
