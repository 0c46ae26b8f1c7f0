#pragma once
// Paths outside the tests' own sources. Their absolute values live in one source
// generated at configure time, so no other object holds the checkout's path and a
// clone at another path reuses every other object from the compiler cache.

#include <string>

namespace locations {

std::string photos();          // the sample photographs, beside the checkout
std::string fuzzCorpus();      // fuzz/corpus in the checkout
std::string fakePlugins();     // the built fake compute plug-ins
std::string computeWrapper();  // the built compute plug-in
std::string sources();         // src in the checkout

}  // namespace locations
