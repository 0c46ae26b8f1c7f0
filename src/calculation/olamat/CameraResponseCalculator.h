#pragma once
// The camera response that clips smoothly at the saturation level c = 1:
// R(x) = x - ln(1 + e^(a (x - c))) / a with steepness a = 50, and its
// derivative R'(x) = 1 / (1 + e^(a (x - c))), for one blurred estimate X.

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "interface/RawImage.h"

template <typename T>
class ICameraResponseCalculator {
public:
    // v R'(X) (times c), element by element.
    virtual RawImage<T> weightByDerivative(const RawImage<T>& v) const = 0;
    // R(X).
    virtual RawImage<T> response() const = 0;

protected:
    ~ICameraResponseCalculator() = default;
};

template <typename T>
class CameraResponseCalculator : public ICameraResponseCalculator<T> {
public:
    static constexpr T level = T(1);
    static constexpr T steepness = T(50);

    CameraResponseCalculator(ICalculationStepsDelegate<T>* delegate, const RawImage<T>& blurred);

    RawImage<T> weightByDerivative(const RawImage<T>& v) const override;
    RawImage<T> response() const override;

private:
    ICalculationStepsDelegate<T>* delegate;  // not owned
    RawImage<T> blurred;
    RawImage<T> denominator;  // 1 + e^(a (X - c))
};

extern template class CameraResponseCalculator<float>;
extern template class CameraResponseCalculator<double>;
