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
std::string cudaStub();        // a folder holding an empty libcuda.so.1
std::string resources();       // resources in the checkout
std::string builtShared();     // the build's shared folder (plugins)
std::string screenshots();     // where user-interface tests write their pictures

}  // namespace locations
