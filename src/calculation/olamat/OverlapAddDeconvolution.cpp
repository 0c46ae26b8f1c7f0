// The deconvolution slots of the overlap-add operator; they refuse until
// their methods land.

#include "calculation/olamat/OverlapAddMatrix.h"
#include "interface/Status.h"

namespace {
// Common exit of the four methods below. Because it is marked as never returning, they can promise
// a RawImage and still end without a return statement.
[[noreturn]] void notImplemented(const char* operation)
{
    // The first piece is made a std::string so that + concatenates; two plain character pointers
    // cannot be added.
    throw Status("Not implemented", std::string("'") + operation + "' method is not implemented", 0);
}
}  // namespace

// The parameters stay unnamed because none is read: the call throws before any argument or
// operator state is looked at, so the operator is left as it was.
template <typename T>
RawImage<T> OverlapAddMatrix<T>::regularizedDeconvolution(const RawImage<T>&, const RawImage<T>&, const RawImage<T>&,
                                                          bool, T, T, bool)
{
    notImplemented("regularizedDeconvolution");
}

// Callers must be ready for a Status whatever they pass; the text carries the method name given
// here, so keep the two in step when renaming.
template <typename T>
RawImage<T> OverlapAddMatrix<T>::fastDeconvolution(const RawImage<T>&, bool, T, T)
{
    notImplemented("fastDeconvolution");
}

// Zero iterations or a zero weight make no difference here, as the throw comes first.
template <typename T>
RawImage<T> OverlapAddMatrix<T>::lucyRichardsonDeconvolution(const RawImage<T>&, bool, T, std::uint64_t)
{
    notImplemented("lucyRichardsonDeconvolution");
}

// An empty image is refused in the same way as a full one, with no result to test.
template <typename T>
RawImage<T> OverlapAddMatrix<T>::blendSaturatedRegions(const RawImage<T>&)
{
    notImplemented("blendSaturatedRegions");
}

// The template bodies live in this source file, so float and double are instantiated explicitly
// for other files to link against. A signature change must be repeated in both lines of its
// method.
template RawImage<float> OverlapAddMatrix<float>::regularizedDeconvolution(const RawImage<float>&,
                                                                           const RawImage<float>&,
                                                                           const RawImage<float>&, bool, float, float,
                                                                           bool);
template RawImage<double> OverlapAddMatrix<double>::regularizedDeconvolution(const RawImage<double>&,
                                                                             const RawImage<double>&,
                                                                             const RawImage<double>&, bool, double,
                                                                             double, bool);
template RawImage<float> OverlapAddMatrix<float>::fastDeconvolution(const RawImage<float>&, bool, float, float);
template RawImage<double> OverlapAddMatrix<double>::fastDeconvolution(const RawImage<double>&, bool, double, double);
template RawImage<float> OverlapAddMatrix<float>::lucyRichardsonDeconvolution(const RawImage<float>&, bool, float,
                                                                              std::uint64_t);
template RawImage<double> OverlapAddMatrix<double>::lucyRichardsonDeconvolution(const RawImage<double>&, bool, double,
                                                                                std::uint64_t);
template RawImage<float> OverlapAddMatrix<float>::blendSaturatedRegions(const RawImage<float>&);
template RawImage<double> OverlapAddMatrix<double>::blendSaturatedRegions(const RawImage<double>&);
