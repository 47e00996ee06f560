#pragma once

// Short propagation of std::expected failures.
//
//   auto folder = TRY(resolve_data_folder());   // the value, or return its error
//   TRY(check_hidden_top_level(path));           // std::expected<void, E> alike
//
// The failure is returned as std::unexpected(error), so it converts to the
// enclosing function's own std::expected wherever its error type accepts it.
// Uses a statement expression (GCC and Clang), as error-as-value code commonly does.

#include <expected>
#include <utility>

#define TRY(expression)                                                                       \
  ({                                                                                          \
    auto&& corvane_try_result_ = (expression);                                                \
    if (!corvane_try_result_) return std::unexpected(std::move(corvane_try_result_).error()); \
    *std::move(corvane_try_result_);                                                          \
  })
