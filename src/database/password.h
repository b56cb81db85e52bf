#pragma once

#include <string>
#include <string_view>

// Lower-case hexadecimal SHA-256 of the password's UTF-8 bytes.
std::string hash_password(std::string_view password);
