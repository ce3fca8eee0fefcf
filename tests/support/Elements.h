#pragma once

#include <QtGlobal>
#include <stdexcept>
#include <string>

// Element access for assertions on recorded lists: an empty or short list fails the test with a
// message instead of reading past the end (which an optimised build turns into a crash or garbage).
namespace quill::test {

template <typename List> decltype(auto) at(const List& list, qsizetype index) {
    if (index < 0 || index >= qsizetype(list.size())) {
        throw std::out_of_range("element " + std::to_string(index) + " of a list with " +
                                std::to_string(list.size()) + " elements");
    }
    return list[index];
}

template <typename List> decltype(auto) firstOf(const List& list) {
    return at(list, 0);
}

template <typename List> decltype(auto) lastOf(const List& list) {
    return at(list, qsizetype(list.size()) - 1);
}

} // namespace quill::test
