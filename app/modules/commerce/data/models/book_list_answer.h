#pragma once

#include "core/api/api_answer.h"

#include <QJsonArray>

#include <stdexcept>

namespace lumaret {

// An answer whose "items" or "data" is there but is not a list: the caller's fall-back applies.
class BookListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The books of a store or free-list answer. Only status 200 carries books: a bare list as it is,
// else an object's non-null "items", else its non-null "data"; any other body or success status
// has none. Throws BookListError when the chosen "items" or "data" is not a list.
class BookListAnswer {
public:
    static QJsonArray books(const ApiAnswer& answer);
};

} // namespace lumaret
