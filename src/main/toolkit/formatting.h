#pragma once

#include <string>

// Exactly two decimals: the two-decimal value nearest to the exact double, ties to even.
std::string two_decimals(double amount);

// "$" and two decimals, the minus sign after the "$"; "," between thousands when asked.
std::string money_text(double amount, bool group_thousands);
