#pragma once

#include <QProcess>
#include <QString>
#include <cstdint>
#include <memory>

// The till worker: a process of this test program that sells random carts from a shop of
// kTillProducts products, each stocked with kTillInitialStock, kTillLinesPerCart lines a cart.
inline constexpr int kTillProducts = 40;
inline constexpr std::int64_t kTillInitialStock = 1000000;
inline constexpr int kTillLinesPerCart = 30;

// Starts the worker test `test` of this program on the calling test's database, with
// `variable` set to `value`.
std::unique_ptr<QProcess> start_worker(const char* test, const char* variable,
                                       const QString& value);
// Waits until the selling till has told of its `sales`-th sale, at most `limit_ms`; false when
// it ended or the limit came first.
bool sold_at_least(QProcess& till, int sales, int limit_ms);
