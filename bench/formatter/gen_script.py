#!/usr/bin/python3
"""Writes a mixed SQL script of about SIZE bytes (default 1 MB) to PATH, the same for a given seed.

usage: gen_script.py PATH [SIZE] [SEED]
"""
import random
import sys

path = sys.argv[1]
size = int(sys.argv[2]) if len(sys.argv) > 2 else 1 << 20
rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 20261215)

tables = ["customers", "orders", "order_items", "products", "suppliers", "invoices", "payments", "staff"]
literals = ["'open'", "'closed'", "'C:\\temp'", "'It''s'", "'a; b'"]
columns = ["id", "name", "status", "amount", "created_at", "updated_at", "price", "qty", "code", "note"]


def col(alias=None):
    c = rng.choice(columns)
    return f"{alias}.{c}" if alias else c


def value():
    kind = rng.randrange(4)
    if kind == 0:
        return str(rng.randrange(1000))
    if kind == 1:
        return rng.choice(literals)
    if kind == 2:
        return f"N'{rng.choice(['東京', '大阪', 'x'])}'"
    return f"{rng.randrange(100)}.{rng.randrange(100)}"


def condition(alias):
    parts = []
    for i in range(rng.randrange(1, 4)):
        kind = rng.randrange(5)
        if kind == 0:
            parts.append(f"{col(alias)} = {value()}")
        elif kind == 1:
            parts.append(f"{col(alias)} between {rng.randrange(10)} and {rng.randrange(10, 99)}")
        elif kind == 2:
            parts.append(f"{col(alias)} in ({', '.join(value() for _ in range(3))})")
        elif kind == 3:
            parts.append(f"{col(alias)} in (select {col()} from {rng.choice(tables)} where {col()} > {value()})")
        else:
            parts.append(f"({col(alias)} is null or {col(alias)} <> {value()})")
    return rng.choice([" and ", " or "]).join(parts)


def select():
    a, b = "a", "b"
    items = [col(a), col(b), f"count({col(a)}) as n",
             f"case when {col(a)} = {value()} then 'x' when {col(b)} > 1 then 'y' else 'z' end as k",
             f"row_number() over (partition by {col(a)} order by {col(b)} desc) as rn",
             f"coalesce({col(b)}, 0) as c"]
    rng.shuffle(items)
    sql = f"select {', '.join(items[:rng.randrange(2, len(items) + 1)])}\n"
    sql += f"from {rng.choice(tables)} a\n"
    sql += f"{rng.choice(['inner join', 'left outer join', 'join'])} {rng.choice(tables)} b on a.id = b.id\n"
    sql += f"where {condition(a)}\n"
    if rng.randrange(2):
        sql += f"group by {col(a)}, {col(b)} having count(*) > 1\n"
    sql += f"order by {col(a)};\n"
    return sql


def insert():
    cols = rng.sample(columns, 4)
    return f"insert into {rng.choice(tables)} ({', '.join(cols)}) values ({', '.join(value() for _ in cols)});\n"


def update():
    return (f"update {rng.choice(tables)} set {col()} = {value()}, {col()} = {value()} "
            f"where {condition(None)};\n")


def delete():
    return f"delete from {rng.choice(tables)} where {condition(None)};\n"


def merge():
    t, s = rng.sample(tables, 2)
    return (f"merge into {t} t using {s} s on (t.id = s.id)\n"
            f"when matched then update set t.{rng.choice(columns)} = s.{rng.choice(columns)}\n"
            f"when not matched then insert (id, name) values (s.id, s.name);\n")


def create():
    cols = rng.sample(columns, 5)
    body = ", ".join(f"{c} varchar({rng.randrange(10, 200)})" for c in cols)
    return f"create table tmp_{rng.randrange(10000)} ({body});\n"


def with_query():
    return (f"with recent as (select id, amount from {rng.choice(tables)} where created_at > '2026-01-01')\n"
            f"select r.id, sum(r.amount) total from recent r group by r.id;\n")


makers = [select] * 5 + [insert] * 2 + [update, delete, merge, create, with_query]
written = 0
count = 0
with open(path, "w", encoding="utf-8", newline="\r\n") as out:
    while written < size:
        stmt = rng.choice(makers)()
        if rng.randrange(8) == 0:
            stmt = f"-- statement {count}\n" + stmt
        if rng.randrange(20) == 0:
            stmt = f"/* block {count}\n   spans lines */\n" + stmt
        out.write(stmt)
        written += len(stmt.encode("utf-8")) + stmt.count("\n")
        count += 1
print(f"{path}: {written} bytes, {count} statements")
