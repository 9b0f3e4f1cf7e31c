#include "SpringMotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tunora {

namespace {

struct Step {
    double spring = 0;
    double damping = 1;
};

// The step multiplies (x - to, v) by [[1 - h k, h (1 - c)], [-k, 1 - c]], whose determinant is
// 1 - c and trace 2 - h k - c; they must equal |z|^2 and z + conj(z) for z = exp(h (-zeta w + i wd)).
Step stepFor(double response, double dampingFraction)
{
    if (response <= 0)
        return {};
    const double h = SpringMotion::step;
    const double w = 2 * std::numbers::pi / response;
    const double zeta = std::clamp(dampingFraction, 0.0, 1.0);
    const double decay = std::exp(-zeta * w * h);
    const double damping = 1 - decay * decay;
    const double trace = 2 * decay * std::cos(w * std::sqrt(1 - zeta * zeta) * h);
    return {(2 - damping - trace) / h, damping};
}

} // namespace

double SpringMotion::springOf(double response, double dampingFraction)
{
    return stepFor(response, dampingFraction).spring;
}

double SpringMotion::dampingOf(double response, double dampingFraction)
{
    return stepFor(response, dampingFraction).damping;
}

} // namespace tunora
