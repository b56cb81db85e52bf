/*
 * Changes go through write_once, which commits before returning; the listing fills the caller's
 * table outside a transaction. In the update the id is the last parameter, after the fields.
 */
#include "database/customers.h"

#include "database/database.h"
#include "database/statements.h"

void list_customers(CellTable& into) {
  get_connection().query_into(sql::customer_listing, {}, into);
}

void add_customer(const CustomerEntry& entry) {
  write_once(sql::customer_add, {entry.name, entry.phone, entry.email});
}

void update_customer(const Value& id, const CustomerEntry& entry) {
  write_once(sql::customer_update, {entry.name, entry.phone, entry.email, id});
}

void delete_customer(const Value& id) { write_once(sql::customer_delete, {id}); }
