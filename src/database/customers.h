#pragma once

#include "database/cell_table.h"
#include "database/value.h"

// The customer directory: each function is one action on a connection of its own, committed
// before it returns; failures throw DbError (a phone another customer has: unique_violation).

struct CustomerEntry {
  Value name, phone, email;
};

// id, name, phone, email of every customer, by id.
void list_customers(CellTable& into);
void add_customer(const CustomerEntry& entry);
void update_customer(const Value& id, const CustomerEntry& entry);
void delete_customer(const Value& id);
