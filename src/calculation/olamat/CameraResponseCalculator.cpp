/*
 * The constructor evaluates the exponential once per blurred estimate; both methods then derive
 * their result from the stored denominator.
 */
#include "calculation/olamat/CameraResponseCalculator.h"

#include "calculation/engines/IMathEngine.h"
#include "calculation/engines/IMiscEngine.h"
#include "calculation/engines/IPatchEngine.h"

template <typename T>
CameraResponseCalculator<T>::CameraResponseCalculator(ICalculationStepsDelegate<T>* delegate,
                                                      const RawImage<T>& blurred)
    : delegate(delegate),
      blurred(blurred)
{
    IMathEngine<T>* math = delegate->mathEngine();
    RawImage<T> q = delegate->miscEngine()->createFilled(blurred.size(), level);
    // Leaves c - X, which the negative factor turns into a (X - c); X = 1 ends as 1 + e^0 = 2.
    math->subInplace(q, blurred);
    math->multiplyConstInplace(q, -steepness);
    math->expInplace(q);
    math->addConstInplace(q, T(1));
    denominator = q;
}

template <typename T>
RawImage<T> CameraResponseCalculator<T>::weightByDerivative(const RawImage<T>& v) const
{
    IMathEngine<T>* math = delegate->mathEngine();
    RawImage<T> r = math->multiplyConst(v, level);
    // Where X = 1 this halves v; far below saturation the divisor is near 1 and v passes almost
    // unchanged.
    math->divideInplace(r, denominator);
    return r;
}

template <typename T>
RawImage<T> CameraResponseCalculator<T>::response() const
{
    IMathEngine<T>* math = delegate->mathEngine();
    RawImage<T> r = math->ln(denominator);
    // For X = 1: -ln 2 / 50, about -0.014, so the response is 0.986.
    math->multiplyConstInplace(r, T(-1) / steepness);
    math->addInplace(r, blurred);
    return r;
}

// The member bodies are visible only here, so another T needs its own instantiation to link.
template class CameraResponseCalculator<float>;
template class CameraResponseCalculator<double>;
