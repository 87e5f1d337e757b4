select p.name as product, k.name as category, sum(l.quantity) as sold
from products p
inner join categories k on k.category_id = p.category_id
inner join order_lines l on l.product_id = p.product_id
group by p.name, k.name
having sum(l.quantity) > 1
order by p.name
