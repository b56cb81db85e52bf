#pragma once

#include <string>

#include "database/value.h"

class Connection;

// The branding images' paths in settings row 1, as stored (null until set, or without the row).
Value banner_path(Connection& conn);
Value logo_path();
// Each stores its path in one action on a connection of its own.
void set_banner_path(const std::string& path);
void set_logo_path(const std::string& path);
